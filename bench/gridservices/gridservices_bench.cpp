// Timings of the grid services' pure parts: parse + rebuild of a 300-item statement with a
// sort, and the SYLK text of 100,000 rows x 30 columns from an in-memory set.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "grid_sql.h"
#include "sylk_export.h"

namespace {
// Milliseconds elapsed on the steady clock since t0.
double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
        .count();
}
}  // namespace

int main() {
    // Builds "SELECT P.F0 AS A0, P.F1 AS A1, …" with 300 items and CRLF line breaks.
    std::string sql = "SELECT ";
    for (int i = 0; i < 300; ++i)
        sql += (i ? ", " : "") + std::string("P.F") + std::to_string(i) + " AS A" +
               std::to_string(i);
    sql += "\r\nFROM GET_DIR_PRODUCTS(:DIRLIST, :P, 1, 2.5, '') P\r\n"
           "WHERE P.FNAME LIKE 'A%' AND P.FSTATE = 1\r\nORDER BY 1";
    double best = 1e9;
    for (int run = 0; run < 200; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        // Asks for a sort by two of the aliases, A150 then A7. Each call parses and rebuilds the
        // whole statement.
        std::string out = zentra::sql::RewriteSort(sql, {{"A150", true}, {"A7", false}});
        best = std::min(best, msSince(t0));
        // An empty result ends the run with code 1.
        if (out.empty()) return 1;
    }
    std::printf("parse + build of a 300-item statement, best of 200: %.3f ms (goal < 1 ms)\n",
                best);

    std::vector<zentra::data::FieldDef> defs;
    std::vector<zentra::grid::SylkColumn> cols;
    for (int c = 0; c < 30; ++c) {
        // Every third column (0, 3, 6 and so on, ten in all) is Float; the rest are Text of width
        // 40.
        defs.push_back({"F" + std::to_string(c), "",
                        c % 3 == 0 ? zentra::data::FieldKind::Float : zentra::data::FieldKind::Text,
                        40});
        cols.push_back({{"Столбец " + std::to_string(c)}, 64, c, nullptr});
    }
    std::vector<std::vector<zentra::data::Value>> rows(100000);
    for (int r = 0; r < 100000; ++r)
        for (int c = 0; c < 30; ++c)
            rows[r].push_back(c % 3 == 0 ? zentra::data::Value(r * 1.25 + c)
                                         : zentra::data::Value("Текст " + std::to_string(r)));
    zentra::data::MemoryDataSet ds(defs);
    ds.setInitialRows(std::move(rows));
    ds.open();
    // Only the export is timed, not building the data set.
    auto t0 = std::chrono::steady_clock::now();
    zentra::grid::ExportToSylk(ds, cols, "/tmp/gridservices_bench.slk");
    std::printf("SYLK export of 100,000 rows x 30 columns: %.0f ms (goal < 3000 ms)\n",
                msSince(t0));
    std::remove("/tmp/gridservices_bench.slk");
    return 0;
}
