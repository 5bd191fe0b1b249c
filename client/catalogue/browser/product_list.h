// The product list of the browser (qProducts): its statements and parameters for the selected
// node, and the columns the window shows, so the window and zentra-browse open the same list.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "db/value.h"

namespace zentra::db {
class Database;
}

namespace zentra::catalogue {

struct TDirectoryData;

struct ProductListQuery {
    std::string select;
    std::string modify;
    std::string remove;  // empty: rows are never deleted from this list
    std::string refresh;
    std::map<std::string, db::Value> params;
    long long pidDirectories = 0;
};

struct ListProfile {
    int discountType = 0;
    double discount = 0;
    std::string clientGroups;
    bool showAnalogues = false;
};

// The statements and parameters for `node`. Only the favourites list deletes, and what it
// deletes is the favourite mark, never the product itself.
ProductListQuery productListQuery(const TDirectoryData& node, const ListProfile& profile);

struct ProductColumn {
    std::string field;
    std::string title;
    int width = 90;
    bool visible = true;
    // The expression sort and filter use when the field is an alias or would be ambiguous in the
    // select (empty: the field name).
    std::string sqlName = {};
};

// Attribute titles for attr_1..attr_N from the list-column attribute statement (N <= 10).
std::vector<std::string> listAttributeTitles(db::Database& db);

// The product grid's columns: fixed ones, then attr_i titled by `attributes`; FSTATE never,
// FANALOGCOUNT only with analogues, DIRNAME visible only in the special folders.
std::vector<ProductColumn> productColumns(const std::vector<std::string>& attributes,
                                          bool showAnalogues, bool specialFolder);

// Columns of the basket and the order lists.
std::vector<ProductColumn> basketColumns();
std::vector<ProductColumn> orderColumns();

// The row's amount after a quantity edit: the quantity as a whole number times the price (an
// empty quantity counts as 0).
double amountForQuantity(const db::Value& quantity, double price);

}  // namespace zentra::catalogue
