/*
 * Builds what the browser's product list runs and shows. productListQuery picks the select,
 * modify, delete and refresh statements and binds the parameters for one directory node and the
 * user's list profile. The column functions give the grids their fields, titles, widths and
 * visibility. amountForQuantity recomputes a row's amount after a quantity edit.
 */
#include "product_list.h"

#include <cmath>

#include "conditions.h"
#include "database.h"
#include "directory_tree.h"
#include "statement.h"
#include "statements.h"

namespace zentra::catalogue {

ProductListQuery productListQuery(const TDirectoryData& node, const ListProfile& profile) {
    ProductListQuery q;
    q.modify = std::string(sql::kProductsModify);
    // Deleting from a catalogue list would remove products the catalogue still refers to; only
    // the favourites list removes rows, and there the row is the favourite mark.
    if (node.id == folder::kFavorites) q.remove = std::string(sql::kProductsDeleteFavorite);
    // With analogues shown, a row whose FSTATE is 0 or less stays in the list when its
    // FANALOGCOUNT is above 0. Without analogues, only rows with FSTATE above 0 are listed.
    q.select = std::string(sql::kProductsSelect) + "\n" +
               (profile.showAnalogues ? "WHERE ((FSTATE > 0) OR (FANALOGCOUNT > 0)) "
                                      : "WHERE (FSTATE > 0) ");
    const std::string clientCondition = clientGroupCondition(profile.clientGroups);
    if (!clientCondition.empty()) q.select += "\n" + clientCondition;
    std::string dirList;
    // Three cases set PIDDIRECTORIES. folder::kNew and an ordinary folder with descendants each
    // get their own marker value, and the second case also builds DIRLIST from groupListCondition.
    // Any other node passes its own id. DIRLIST is bound in every case but filled only in the
    // descendants case.
    if (node.id == folder::kNew) {
        q.pidDirectories = -3;
    } else if (!node.isSpecialFolder() && !node.descendants.empty()) {
        q.pidDirectories = -4;
        dirList = groupListCondition(node.id, node.descendants);
    } else {
        q.pidDirectories = node.id;
    }
    q.params["DIRLIST"] = db::Value(dirList);
    q.params["PIDDIRECTORIES"] = db::Value(q.pidDirectories);
    q.params["pDiscountType"] = db::Value(profile.discountType);
    q.params["pDiscount"] = db::Value(profile.discount);
    q.params["PANALOGGROUP"] = db::Value(std::string());
    // The refresh statement takes the same PIDDIRECTORIES and discount values as the bound
    // parameters, so refresh and select agree on folder and discount.
    q.refresh = productsRefreshSql(q.pidDirectories, profile.discountType, profile.discount, "");
    return q;
}

std::vector<std::string> listAttributeTitles(db::Database& db) {
    db::Statement st(db, sql::kListAttributes);
    st.execute();
    std::vector<std::string> titles;
    // Fetching stops after ten titles, and the statement's further rows are never read.
    while (st.fetch() && titles.size() < 10)
        titles.push_back(st.value("FNAME").toText());
    return titles;
}

std::vector<ProductColumn> productColumns(const std::vector<std::string>& attributes,
                                          bool showAnalogues, bool specialFolder) {
    std::vector<ProductColumn> cols = {
        {"FNUMBER", "Код", 90}, {"FNAME", "Наименование", 300}, {"FPRICE", "Цена", 80},
        {"FQTY", "Кол-во", 60}, {"FAMOUNT", "Сумма", 80},
    };
    if (showAnalogues) cols.push_back({"FANALOGCOUNT", "Аналоги", 70});
    cols.push_back({"DIRNAME", "Группа", 160, specialFolder});
    for (size_t i = 0; i < attributes.size() && i < 10; ++i)
        cols.push_back({"attr_" + std::to_string(i + 1), attributes[i], 90});
    return cols;
}

std::vector<ProductColumn> basketColumns() {
    return {{"DIRNAME", "Группа", 160, true, "D.FNAME"},
            {"FNUMBER", "Код", 90, true, "P.FNUMBER"},
            {"FNAME", "Наименование", 300, true, "P.FNAME"},
            {"FPRICE", "Цена", 80, true,
             "DISCOUNT_PRICE(P.FPRICE, D.FDIRTYPE, :PDISCOUNT_TYPE, :PDISCOUNT)"},
            {"FQTY", "Кол-во", 60, true, "P.FQTY"},
            {"FAMOUNT", "Сумма", 90, true, "P.FAMOUNT"}};
}

std::vector<ProductColumn> orderColumns() {
    return {{"FNUMBER", "Номер", 90},
            {"FCREATEDATE", "Дата", 90},
            {"FTITLE", "Заголовок", 300},
            {"FQTY", "Кол-во", 70},
            {"FAMOUNT", "Сумма", 90}};
}

// std::trunc drops the fraction toward zero. A quantity of 7,5 at price 66,06 gives 7 × 66,06 =
// 462,42, and -2,7 counts as -2.
double amountForQuantity(const db::Value& quantity, double price) {
    const double qty = quantity.isNull() ? 0.0 : std::trunc(quantity.toDouble());
    return qty * price;
}

}  // namespace zentra::catalogue
