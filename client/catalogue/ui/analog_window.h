// TfAnalogList: the analogues of a product (the other products of its analogue group) in a
// modal window with the browser's drawing rules. Its add action (button, Enter, double click;
// enabled while the list has rows) asks the quantity, stores it with the amount and lets the
// main window refresh its basket totals.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "display_rules.h"
#include "product_list.h"

class QAction;

namespace zentra::db {
class Database;
class Transaction;
}  // namespace zentra::db
namespace zentra::data {
class SqlDataSet;
}
namespace zentra::grid {
class DBGridEx;
}

namespace zentra::catalogue {

// The analogue list's select: the product columns of GET_DIR_PRODUCTS for the analogue group,
// without the product itself, with the client-group condition of the main list.
std::string analogueListSelect(const ListProfile& profile);

class TfAnalogList : public QDialog {
    Q_OBJECT
  public:
    TfAnalogList(db::Database& db, db::Transaction& tr, const ListProfile& profile,
                 long long productId, const std::string& analogGroup, NewProductRule rule,
                 QWidget* parent = nullptr);
    ~TfAnalogList() override;

    data::SqlDataSet& qProducts() { return *products_; }
    grid::DBGridEx* grid() const { return dbgProducts_; }
    QAction* addAction() const { return aAddToBasket_; }
    // Called after a quantity was stored (the main window's RefreshBasketTotals(false)).
    std::function<void()> onBasketChanged;
    // Asks the quantity for a product (the orders' EditQuantity in add mode).
    std::function<bool(QWidget* parent, int& quantity, double price)> editQuantity;

    void aAddToBasketExecute();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void updateAction();

    db::Transaction& tr_;
    NewProductRule rule_;
    std::unique_ptr<data::SqlDataSet> products_;
    grid::DBGridEx* dbgProducts_;
    QAction* aAddToBasket_;
};

}  // namespace zentra::catalogue
