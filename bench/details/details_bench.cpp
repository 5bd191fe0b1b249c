// Times the product details on a big catalogue: the list of the largest top-level group is
// opened as the window opens it, then the details (picture and description lookup, attribute
// rows read from the database into the reused nodes) of COUNT consecutive products are built.
//   bench-details DB [--count N] [--runs R]   prints "details N SECONDS_TOTAL MS_EACH"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_services.h"
#include "browser_data.h"
#include "database.h"
#include "directory_tree.h"
#include "product_details.h"
#include "sql_dataset.h"

using namespace zentra;
using namespace zentra::catalogue;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-details DB [--count N] [--runs R]\n");
        return 2;
    }
    int count = 1000, runs = 3;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--count") count = std::atoi(argv[i + 1]);
        if (a == "--runs") runs = std::atoi(argv[i + 1]);
    }
    try {
        db::Database db;
        db::ConnectParams p;
        p.database = argv[1];
        db.open(p);
        db::Transaction& tr = db.defaultTransaction();
        tr.ensureStarted();
        TreeOptions o;
        o.today = text::Date::today();
        const DirectoryTree tree = buildDirectoryTree(db, o);
        int node = -1;
        long long most = -1;
        for (int n : tree.topLevel()) {
            if (tree.data(n).dirType < 0) continue;
            if (tree.data(n).productCount > most) {
                most = tree.data(n).productCount;
                node = n;
            }
        }
        if (node < 0) throw std::runtime_error("no group with products");
        BrowserData data(db, tr, ListProfile{});
        data.openProducts(tree.data(node));
        auto& ds = data.qProducts();
        const int rows = ds.recordCount();
        if (rows < count) count = rows;
        app::ProgramFolders folders;
        folders.home = std::filesystem::path(argv[1]).parent_path();
        ProductDetailsBuilder builder(db, &tr, folders, app::currencyName(0));
        AttributeRowList list;
        std::vector<double> times;
        size_t shown = 0;
        for (int r = 0; r < runs; ++r) {
            ds.first();
            const auto s = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i, ds.next()) {
                builder.build(ds, list);
                shown += list.shownCount();
            }
            times.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count());
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("details %d %.4f %.3f %.1f\n", count, median, median * 1000 / count,
                    static_cast<double>(shown) / (runs * count));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-details: %s\n", e.what());
        return 1;
    }
}
