// The product search of the search window: a name part, a price comparison and an attributes
// field. The results go into TFINDRESULT, which the "Результаты поиска" folder lists. The
// condition is one statement with bound values: the name as "UPPER(FNAME) like ?" (the
// database's `up` is UPPER; calling it directly spares a function call per product) with
// '%' + the upper-cased name + '%' ("%", "_" and "\" escaped), the price parsed (comma or
// point) and bound, so no typed text ever becomes SQL.
#pragma once

#include <optional>
#include <string>

namespace zentra::db {
class Database;
}

namespace zentra::catalogue::search {

// The first three entries of the comparison choice.
enum class PriceComparison { Equal, Greater, Less };

struct SearchRequest {
    std::string name;
    PriceComparison comparison = PriceComparison::Equal;
    std::string price;
    // Enables the search but takes no part in the condition.
    std::string attributes;
};

// The search action is enabled when one of the three fields is not blank.
bool searchEnabled(const SearchRequest& r);

struct SearchStatement {
    std::string sql;                  // empty: nothing to search for
    std::optional<std::string> name;  // bound to :PNAME
    std::optional<double> price;      // bound to :PPRICE
};

// The statement for a request; throws std::invalid_argument with badPriceText when the price
// is not a number.
SearchStatement buildSearchStatement(const SearchRequest& r);

// "Цена указана неверно: ..." for a price that is not a number.
std::string badPriceText(const std::string& price);

// Clears the results, runs the search, commits; returns the number of products found. The
// results are cleared also when the condition is empty (then nothing is searched).
long long runProductSearch(db::Database& db, const SearchRequest& r);

inline constexpr const char* kNothingFoundText =
    "Товары, удовлетворяющие условиям поиска, не найдены.";

}  // namespace zentra::catalogue::search
