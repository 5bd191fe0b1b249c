/*
 * Rewrites a host's select text for the grid by parsing it with TSQLParser, changing the sort
 * flags and the WHERE text, and rebuilding it with BuildText; a ParseError from the parser passes
 * to the caller. The grid's condition is always added in brackets, so the same bracketed forms let
 * RemoveGridFilter find it again.
 */
#include "grid_sql.h"

#include "sql_parser.h"

namespace zentra::sql {

// Drops the grid's condition: the "(host) AND (F)" form loses the added tail and its opening
// bracket, the "(F)" form goes entirely.
std::string RemoveGridFilter(std::string where, std::string_view filter) {
    // An empty condition or an empty filter leaves the text as it is.
    if (Trim(where).empty() || filter.empty()) return where;
    std::string tail = ") AND (" + std::string(filter) + ")";
    std::string alone = "(" + std::string(filter) + ")";
    if (auto p = where.find(tail); p != std::string::npos) {
        where.erase(p, tail.size());
        // For "(A = 1) AND (F = :X)" with filter "F = :X", erasing the tail leaves "(A = 1", and
        // dropping the first non-blank "(" gives "A = 1".
        std::size_t open = where.find_first_not_of(' ');
        if (open != std::string::npos && where[open] == '(') where.erase(open, 1);
    } else if (Trim(where).rfind(alone, 0) == 0) {
        where.erase(where.find(alone), alone.size());
    }
    return where;
}

std::string AddGridFilter(const std::string& where, std::string_view filter) {
    // A host without a condition gets the "(filter)" form that RemoveGridFilter takes off whole.
    if (Trim(where).empty()) return "(" + std::string(filter) + ")";
    return "(" + where + ") AND (" + std::string(filter) + ")";
}

// Parses, drops every sort, sorts the items the sorted columns name and swaps the filter.
std::string RewriteForGrid(std::string_view sqlText, const GridRewrite& grid) {
    TSQLParser p;
    p.SetSQLText(std::string(sqlText));
    p.Parse();
    for (int i = 0; i < p.FieldCount(); ++i) {
        TSQLField f = p.GetField(i);
        f.sorted = false;
        p.PutField(i, f);
    }
    if (grid.sorted) {
        for (const SortColumn& c : grid.columns) {
            if (c.sortOrder < 1) continue;
            int i = p.FindColumnItem(c.fieldName);
            if (i < 0) continue;
            TSQLField f = p.GetField(i);
            f.sorted = true;
            f.descending = !c.topToBottom;
            f.rank = c.sortOrder;
            p.PutField(i, f);
        }
    }
    std::string where = p.WhereText();
    // The old condition goes first when the filter changed, then the current one, so a rewrite of
    // an already rewritten text never adds it twice.
    if (!grid.previousFilterText.empty() && grid.previousFilterText != grid.filterText)
        where = RemoveGridFilter(where, grid.previousFilterText);
    where = RemoveGridFilter(where, grid.filterText);
    if (grid.filterOn && !grid.filterText.empty()) where = AddGridFilter(where, grid.filterText);
    p.SetWhereText(where);
    return p.BuildText();
}

std::string RewriteSort(std::string_view sqlText, const std::vector<SortRequest>& sorts) {
    GridRewrite g;
    g.sorted = true;
    for (std::size_t i = 0; i < sorts.size(); ++i)
        g.columns.push_back({sorts[i].fieldName, static_cast<int>(i) + 1, !sorts[i].descending});
    return RewriteForGrid(sqlText, g);
}

std::string AggregateQuery(std::string_view sqlText, std::string_view list) {
    TSQLParser p;
    p.SetSQLText(std::string(sqlText));
    p.Parse();
    // With no select list and no sort flags, BuildText starts at FROM and writes no ORDER BY.
    p.ClearSort();
    p.SetWithSelectList(false);
    return "SELECT " + std::string(list) + "\r\t" + p.BuildText();
}

}  // namespace zentra::sql
