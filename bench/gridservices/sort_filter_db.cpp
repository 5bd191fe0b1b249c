// The grid's Alt+F5 by price and a "содержит" filter on the whole product list, as the grid
// runs them: rewrite the host's text, reopen, fetch every row. Prints the median of N runs in
// seconds per case, and writes each rewritten statement with its bound values written out as
// literals (DIR/sort.sql, DIR/filter.sql) for isql-fb to run the same select.
//   bench-grid-sortfilter FILE.fdb DIR [--runs N]
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "conditions.h"
#include "database.h"
#include "sort_filter.h"
#include "sql_dataset.h"
#include "statement.h"
#include "statements.h"

using namespace zentra;

namespace {

// Every group below `id`, depth first, as the catalogue browser collects them.
void collect(db::Statement& children, long long id, std::string& out) {
    // One statement is reused through the whole recursion. Each level therefore reads all its
    // child ids into a vector before recursing, because the nested call re-executes the same
    // statement and would replace the rows still unread.
    children.setParam("pparent", id);
    children.execute();
    std::vector<long long> ids;
    while (children.fetch())
        ids.push_back(children.value(0).toInt());
    for (long long child : ids) {
        // Id 0 is the root this walk starts from; descending into it again would repeat the whole
        // walk.
        if (child == 0) continue;
        // Descendants are joined with commas, for example "3,7,12".
        out += (out.empty() ? "" : ",") + std::to_string(child);
        collect(children, child, out);
    }
}

// Sends the services' error messages to stderr instead of showing them.
class QuietUi : public grid::ServiceUi {
  public:
    void ShowError(const std::string& t) override { std::cerr << t << "\n"; }
};

// The statement with its placeholders replaced by literals (texts quoted, '' doubled).
std::string literal(std::string sql, const grid::BoundValues& values) {
    // Longer names are substituted first. Together with the check on the character after each
    // match, this keeps ":P" from being replaced inside ":PID…".
    std::vector<std::pair<std::string, data::Value>> byLength(values.begin(), values.end());
    std::sort(byLength.begin(), byLength.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, v] : byLength) {
        std::string lit;
        if (v.kind() == data::Value::Kind::Text) {
            // Text is quoted with embedded quotes doubled; for example, O'Neil becomes 'O''Neil'.
            lit = "'";
            for (char c : v.toText())
                lit += c == '\'' ? std::string("''") : std::string(1, c);
            lit += "'";
        } else if (v.kind() == data::Value::Kind::Double) {
            char buf[64];
            // std::to_chars writes the shortest form that reads back as the same double, with a
            // '.' decimal point whatever the locale.
            lit.assign(buf, std::to_chars(buf, buf + sizeof buf, v.toDouble()).ptr);
        } else {
            lit = v.toText();
        }
        const std::string key = ":" + name;
        for (size_t at = 0; (at = sql.find(key, at)) != std::string::npos;) {
            const size_t end = at + key.size();
            // A match followed by a letter, digit or underscore belongs to a longer name and is
            // skipped.
            if (end < sql.size() &&
                (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) {
                at = end;
                continue;
            }
            sql.replace(at, key.size(), lit);
            // The search resumes after the inserted literal, so text inside it is never rescanned.
            at += lit.size();
        }
    }
    return sql;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Needs at least one value; runs is at least 1, so both vectors have one entry per run.
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench-grid-sortfilter FILE.fdb DIR [--runs N]\n";
        return 2;
    }
    int runs = 3;
    // Only --runs is read after DIR, with a floor of 1.
    for (int i = 3; i < argc; ++i)
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    try {
        db::Database database;
        db::ConnectParams p;
        p.database = argv[1];
        database.open(p);
        std::string descendants;
        {
            // The statement lives only in this block and is gone before the product list is
            // opened.
            db::Statement children(database, catalogue::sql::kChildGroups);
            collect(children, 0, descendants);
        }
        data::SqlDataSet ds(database);
        ds.setSelectSql(std::string(catalogue::sql::kProductsSelect));
        grid::SqlDataSetHost host(database, ds);
        host.setParam("DIRLIST", catalogue::groupListCondition(0, descendants));
        host.setParam("PIDDIRECTORIES", -4);
        host.setParam("pDiscountType", 1);
        host.setParam("pDiscount", 5.0);
        host.setParam("PANALOGGROUP", "");
        ds.open();
        // Total row count of the unfiltered, unsorted list.
        const int all = ds.recordCount();
        // The word the user looks for: the first word of the first product's name.
        std::string word = ds.displayText(ds.requireField("FNAME"));
        // Keeps the text up to the first space; a name without a space is kept whole.
        word = word.substr(0, word.find(' '));

        grid::SortFilterState state;
        // Column index 0 is FNAME and index 1 is FPRICE, so the sort by column 1 below is by
        // price.
        for (const char* n : {"FNAME", "FPRICE"}) {
            grid::ServiceColumn c;
            c.fieldName = n;
            state.columns.push_back(c);
        }
        QuietUi ui;
        std::vector<double> sortTimes, filterTimes;
        int sortRows = 0, filterRows = 0;
        std::string sortSql, filterSql;
        for (int r = 0; r < runs; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            // The timed span includes recordCount, which reads every row of the sorted result.
            if (!grid::SortByColumn(ds, host, state, ui, 1, true)) return 1;
            sortRows = ds.recordCount();
            sortTimes.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            grid::BoundValues v;
            // GetSQLText fills v with the bound values, and literal() writes them into the
            // statement text.
            sortSql = literal(host.GetSQLText(v), v);
            // Clearing the sort and reapplying brings back the plain list, so the filter and the
            // next run start from the same state.
            state.sorted = false;
            grid::ApplySortAndFilter(ds, host, state, ui);

            grid::FilterRow row{{"FNAME", "", "Наименование", data::FieldKind::Text, nullptr},
                                grid::FilterCondition::Contains,
                                word,
                                ""};
            // One "contains word" row on FNAME becomes the filter text, built with the data set's
            // format settings.
            state.filter = grid::BuildFilterText({row}, ds.formatSettings());
            state.filterActive = true;
            t0 = std::chrono::steady_clock::now();
            if (!grid::ApplySortAndFilter(ds, host, state, ui)) return 1;
            filterRows = ds.recordCount();
            filterTimes.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            filterSql = literal(host.GetSQLText(v), v);
            // Switching the filter off and reapplying restores the plain list for the next run.
            state.filterActive = false;
            grid::ApplySortAndFilter(ds, host, state, ui);
        }
        const std::string dir = argv[2];
        // Only the statements of the last run are written out.
        std::ofstream(dir + "/sort.sql") << sortSql << ";\n";
        std::ofstream(dir + "/filter.sql") << filterSql << ";\n";
        // Prints the total row count, then for sort and filter the median seconds and row count;
        // the filter line also shows the word.
        std::printf("all %d\nsort %.3f %d\nfilter %.3f %d %s\n", all, median(sortTimes), sortRows,
                    median(filterTimes), filterRows, word.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "bench-grid-sortfilter: " << e.what() << "\n";
        return 1;
    }
}
