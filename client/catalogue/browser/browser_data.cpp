/*
 * Owns the three SQL data sets of the browser window and a grid host for each, all on one database
 * and one shared transaction. The constructor fixes the basket and orders statements, while
 * openProducts rewrites the product statements for each selected node. Each open method closes its
 * data set and opens it again. Products and basket share the edit rules, under which every post
 * and delete commits the transaction at once. Orders get only a commit after delete, and their
 * delete statement exists only inside deleteCurrentOrder.
 */
#include "browser_data.h"

#include <cassert>

#include "database.h"
#include "directory_tree.h"
#include "sort_filter.h"
#include "sql_dataset.h"
#include "statement.h"
#include "statements.h"

namespace zentra::catalogue {

// The data sets are declared before the hosts, so each host is built around a data set that
// already exists.
BrowserData::BrowserData(db::Database& db, db::Transaction& tr, ListProfile profile)
    : db_(db),
      tr_(tr),
      profile_(std::move(profile)),
      products_(std::make_unique<data::SqlDataSet>(db, &tr)),
      basket_(std::make_unique<data::SqlDataSet>(db, &tr)),
      orders_(std::make_unique<data::SqlDataSet>(db, &tr)),
      productsHost_(std::make_unique<grid::SqlDataSetHost>(db, *products_)),
      basketHost_(std::make_unique<grid::SqlDataSetHost>(db, *basket_)),
      ordersHost_(std::make_unique<grid::SqlDataSetHost>(db, *orders_)) {
    // Only products and basket are editable; orders receive no edit rules.
    applyEditRules(*products_);
    applyEditRules(*basket_);
    basket_->setSelectSql(std::string(sql::qFolderProducts.select));
    basket_->setModifySql(std::string(sql::qFolderProducts.modify));
    basket_->setDeleteSql(std::string(sql::qFolderProducts.remove));
    // Orders get a select statement only; no modify or delete statement is set here.
    orders_->setSelectSql(std::string(sql::qOrders.select));
    // Orders are deleted only through deleteCurrentOrder, which refuses sent ones.
    orders_->afterDelete = [this](data::DataSet&) { tr_.commitRetaining(); };
}

// Defined here, where the data set and host types are complete, as the unique pointers need for
// deleting them.
BrowserData::~BrowserData() = default;

void BrowserData::applyEditRules(data::DataSet& ds) {
    // The amount follows the quantity: the quantity as a whole number (rounded) times the price.
    ds.onFieldChange = [](data::DataSet& d, int field) {
        // Acts only on a change of FQTY, and only when FQTY, FPRICE and FAMOUNT all exist in the
        // data set; any other field, or a missing one, leaves the amount alone.
        const int qty = d.fieldIndex("FQTY");
        if (field != qty || qty < 0) return;
        const int price = d.fieldIndex("FPRICE"), amount = d.fieldIndex("FAMOUNT");
        if (price < 0 || amount < 0) return;
        d.setValue(amount, db::Value(amountForQuantity(d.value(qty), d.value(price).toDouble())));
    };
    ds.beforePost = [](data::DataSet& d) {
        // An empty quantity is posted as 0, so a row is never written with FQTY null.
        const int qty = d.fieldIndex("FQTY");
        if (qty >= 0 && d.value(qty).isNull()) d.setValue(qty, db::Value(0.0));
    };
    // Each post and delete is committed at once through commitRetaining on the shared transaction.
    ds.afterPost = [this](data::DataSet&) { tr_.commitRetaining(); };
    ds.afterDelete = [this](data::DataSet&) { tr_.commitRetaining(); };
    // Closing with an unposted edit or insert posts it first, so reopening a list does not drop a
    // pending change.
    ds.beforeClose = [](data::DataSet& d) {
        if (d.state() == data::DataSetState::Edit || d.state() == data::DataSetState::Insert)
            d.post();
    };
}

void BrowserData::openProducts(const TDirectoryData& node) {
    // Closing first posts a pending edit through beforeClose, and only then are the statements
    // replaced.
    products_->close();
    const ProductListQuery q = productListQuery(node, profile_);
    // Remembered for productsAreFavorites; true only for the special Favorites folder.
    favorites_ = node.id == folder::kFavorites;
    products_->setSelectSql(q.select);
    products_->setModifySql(q.modify);
    products_->setDeleteSql(q.remove);
    products_->setRefreshSql(q.refresh);
    // Parameters go to the products host before open, so the select runs with them.
    for (const auto& [name, value] : q.params)
        productsHost_->setParam(name, value);
    products_->open();
    products_->last();  // every row read, so counts and sums are whole
    products_->first();
}

void BrowserData::openBasket() {
    basket_->close();
    // The basket's select receives the discount type and discount of the current profile; after
    // setProfile the new values take effect on the next openBasket.
    basketHost_->setParam("PDISCOUNT_TYPE", db::Value(profile_.discountType));
    basketHost_->setParam("PDISCOUNT", db::Value(profile_.discount));
    basket_->open();
}

void BrowserData::openOrders() {
    orders_->close();
    orders_->open();
}

std::optional<BasketSums> BrowserData::basketSums() {
    db::Statement st(db_, sql::qGetSum.select, &tr_);
    st.execute();
    // An empty result, or a null QTY as SUM yields over no rows, is reported as no sums.
    if (!st.fetch() || st.value("QTY").isNull()) return std::nullopt;
    return BasketSums{st.value("QTY").toDouble(), st.value("AMOUNT").toDouble()};
}

void BrowserData::clearBasket() {
    // Pending edits are posted before the clearing statement runs, so none is left to be posted
    // over the cleared rows afterwards.
    if (products_->isOpen() && products_->state() != data::DataSetState::Browse) products_->post();
    if (basket_->isOpen() && basket_->state() != data::DataSetState::Browse) basket_->post();
    db_.executeImmediate(sql::qClearProducts.select, &tr_);
    tr_.commitRetaining();
}

bool BrowserData::deleteCurrentOrder() {
    if (!orders_->isOpen() || orders_->isEmpty()) return false;
    // A nonzero FSATUS marks a sent order, which is never deleted here.
    if (orders_->value("FSATUS").toInt() != 0) return false;
    // The delete statement exists only for this one remove and is cleared right after it, so the
    // orders data set deletes in no other way; afterDelete then commits.
    orders_->setDeleteSql(std::string(sql::qOrders.remove));
    orders_->remove();
    orders_->setDeleteSql({});
    return true;
}

}  // namespace zentra::catalogue
