// The grid's rewrites of its host's select text: the column sort as sort columns and an
// ORDER BY, the grid's own filter condition added to or taken from the WHERE text, and the
// aggregate query of the column sums. Plain text in, text out; ParseError on a bad statement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zentra::sql {

// One grid column as the sort sees it: its field name and its place in the sort (< 1: none).
struct SortColumn {
    std::string fieldName;
    int sortOrder = -1;
    bool topToBottom = true;
};

// A field to sort by, in rank order, for callers that have no columns (the command line).
struct SortRequest {
    std::string fieldName;
    bool descending = false;
};

// The grid's state that a rewrite writes into the text.
struct GridRewrite {
    std::vector<SortColumn> columns;  // every column; only those with sortOrder >= 1 count
    bool sorted = false;
    std::string filterText;  // the grid's condition, without brackets; may be empty
    bool filterOn = false;
    // The grid's condition the open text holds when it differs from filterText (the filter
    // was changed while on); removed as well.
    std::string previousFilterText;
};

// The host's text with the sort and the filter of the grid put in place of the ones it had.
std::string RewriteForGrid(std::string_view sqlText, const GridRewrite& grid);

// WHERE text without the grid's condition `filter`, whether it stood alone or after the host's
// own condition; unchanged when it is not there.
std::string RemoveGridFilter(std::string where, std::string_view filter);
// WHERE text with the grid's condition added after the host's own one.
std::string AddGridFilter(const std::string& where, std::string_view filter);

// The text rebuilt with the named items sorted in the given order (items matched like columns;
// names that match nothing are skipped).
std::string RewriteSort(std::string_view sqlText, const std::vector<SortRequest>& sorts);

// "SELECT " + list + the host's FROM and WHERE, without sort: the column sums in one row.
std::string AggregateQuery(std::string_view sqlText, std::string_view list);

}  // namespace zentra::sql
