// The search window's "Найти" on a large catalogue: clearing TFINDRESULT, the one INSERT ...
// SELECT with the bound name pattern, and the commit; the median of N runs per name, in wall
// time and in the process's CPU time (the embedded engine works in this process), which a
// loaded machine disturbs less.
//   bench-search FILE.fdb [--runs N] NAME...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "database.h"
#include "product_search.h"

using namespace zentra;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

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
            std::vector<double> times, cpu;
            long long found = 0;
            for (int i = 0; i < runs; ++i) {
                const auto start = std::chrono::steady_clock::now();
                const double cpuStart = cpuSeconds();
                found = catalogue::search::runProductSearch(database, r);
                cpu.push_back(cpuSeconds() - cpuStart);
                times.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count());
            }
            std::sort(times.begin(), times.end());
            std::sort(cpu.begin(), cpu.end());
            std::printf("%s\t%lld\t%.3f\t%.3f\n", name.c_str(), found, times[times.size() / 2],
                        cpu[cpu.size() / 2]);
        }
    } catch (const std::exception& e) {
        std::cerr << "bench-search: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
