// The search window's "Найти" on a large catalogue: clearing TFINDRESULT, the one INSERT ...
// SELECT with the bound name pattern, and the commit; the median of N runs per name.
//   bench-search FILE.fdb [--runs N] NAME...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "database.h"
#include "product_search.h"

using namespace zentra;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench-search FILE.fdb [--runs N] NAME...\n";
        return 2;
    }
    int runs = 5;
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            names.push_back(a);
    }
    try {
        db::Database database;
        db::ConnectParams p;
        p.database = argv[1];
        database.open(p);
        for (const std::string& name : names) {
            catalogue::search::SearchRequest r;
            r.name = name;
            std::vector<double> times;
            long long found = 0;
            for (int i = 0; i < runs; ++i) {
                const auto start = std::chrono::steady_clock::now();
                found = catalogue::search::runProductSearch(database, r);
                times.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count());
            }
            std::sort(times.begin(), times.end());
            std::printf("%s\t%lld\t%.3f\n", name.c_str(), found, times[times.size() / 2]);
        }
    } catch (const std::exception& e) {
        std::cerr << "bench-search: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
