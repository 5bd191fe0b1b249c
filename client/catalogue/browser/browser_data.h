// The data sets of the browser window: the product list of the selected node (qProducts), the
// basket (qFolderProducts) and the orders (qOrders), with their editing rules and the basket
// sums. The window and zentra-browse open their lists through this one class.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "display_rules.h"
#include "product_list.h"

namespace zentra::db {
class Database;
class Transaction;
}  // namespace zentra::db
namespace zentra::data {
class SqlDataSet;
class DataSet;
}  // namespace zentra::data
namespace zentra::grid {
class SqlDataSetHost;
}

namespace zentra::catalogue {

struct TDirectoryData;

class BrowserData {
  public:
    BrowserData(db::Database& db, db::Transaction& tr, ListProfile profile);
    ~BrowserData();

    data::SqlDataSet& qProducts() { return *products_; }
    data::SqlDataSet& qFolderProducts() { return *basket_; }
    data::SqlDataSet& qOrders() { return *orders_; }
    grid::SqlDataSetHost& productsHost() { return *productsHost_; }
    grid::SqlDataSetHost& basketHost() { return *basketHost_; }
    grid::SqlDataSetHost& ordersHost() { return *ordersHost_; }
    const ListProfile& profile() const { return profile_; }
    void setProfile(ListProfile p) { profile_ = std::move(p); }

    // Closes the product list (posting a pending edit), writes its statements and parameters
    // for `node` and opens it with every row read.
    void openProducts(const TDirectoryData& node);
    bool productsAreFavorites() const { return favorites_; }
    void openBasket();
    void openOrders();

    // SUM(FQTY), SUM(FAMOUNT) of the basket; none when the basket is empty.
    std::optional<BasketSums> basketSums();
    // Empties the basket (every quantity and amount to 0) and commits.
    void clearBasket();
    // Deletes the current order when it is not sent; false when there is none or it is sent.
    bool deleteCurrentOrder();

  private:
    void applyEditRules(data::DataSet& ds);

    db::Database& db_;
    db::Transaction& tr_;
    ListProfile profile_;
    bool favorites_ = false;
    std::unique_ptr<data::SqlDataSet> products_, basket_, orders_;
    std::unique_ptr<grid::SqlDataSetHost> productsHost_, basketHost_, ordersHost_;
};

}  // namespace zentra::catalogue
