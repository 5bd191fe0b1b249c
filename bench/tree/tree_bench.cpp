// Times the group tree of the browser and the opening of its product lists on a big catalogue.
//   bench-tree DB --runs N            prints "tree FAST PERNODE NODES" and
//                                     "open NAME SECONDS ROWS" for the largest top-level group
//                                     and "Новинки" (median of N runs, seconds)
//   bench-tree DB --print-sql NAME    the same product select with literal values, for isql-fb
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "browser_data.h"
#include "database.h"
#include "directory_tree.h"
#include "sql_dataset.h"
#include "statements.h"

using namespace zentra;
using namespace zentra::catalogue;

namespace {

template <class F>
double median(int runs, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto s = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The top-level group with the most products.
int largestTop(const DirectoryTree& t) {
    int best = -1;
    for (int n : t.topLevel())
        if (t.data(n).dirType >= 0 &&
            (best < 0 || t.data(n).productCount > t.data(best).productCount))
            best = n;
    return best;
}

std::string literalSelect(const TDirectoryData& d) {
    const ProductListQuery q = productListQuery(d, {});
    std::string dirList = q.params.at("DIRLIST").toText();
    std::string quoted;
    for (char c : dirList)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    std::string sql(sql::kProductColumns);
    sql += "GET_DIR_PRODUCTS('" + quoted + "'," + std::to_string(q.pidDirectories) + ",0,0,'') ";
    sql += "WHERE (FSTATE > 0);\n";
    return sql;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: bench-tree DB --runs N | --print-sql group|new\n";
        return 2;
    }
    db::Database db;
    db::ConnectParams p;
    p.database = argv[1];
    db.open(p);
    db.defaultTransaction().ensureStarted();
    TreeOptions o;
    o.highlightNew = true;
    o.daysNew = 30;
    const DirectoryTree tree = buildDirectoryTree(db, o);
    const int group = largestTop(tree);
    const int fresh = tree.findById(folder::kNew);
    const std::string mode = argv[2];
    if (mode == "--print-sql") {
        std::cout << literalSelect(tree.data(std::string(argv[3]) == "new" ? fresh : group));
        return 0;
    }
    const int runs = std::max(1, std::atoi(argv[3]));
    const double fast = median(runs, [&] { buildDirectoryTree(db, o); });
    const double slow = median(1, [&] { loadDirectoryTreePerNode(db, o); });
    std::printf("tree %.3f %.3f %zu\n", fast, slow, tree.nodes().size());
    BrowserData data(db, db.defaultTransaction(), {});
    for (int node : {group, fresh}) {
        int rows = 0;
        const double t = median(runs, [&] {
            data.openProducts(tree.data(node));
            rows = data.qProducts().recordCount();
        });
        std::printf("open %s %.3f %d\n", tree.data(node).name.c_str(), t, rows);
    }
    return 0;
}
