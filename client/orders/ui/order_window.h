// TfNewOrder: one order with its status, title, note, lines and totals; sending through the
// wizard and printing through the report generator. OpenOrder(-1) makes the order first.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "app_services.h"
#include "order_store.h"
#include "qt_ui.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace zentra::orders {

// How the window sends and prints; the defaults are the wizard and ReportPrinter, tests pass
// their own.
struct OrderWindowActions {
    std::function<bool(const OrderData&)> send;
    std::function<void(long long orderId)> print;
    std::function<bool(int& quantity, double price)> editQuantity;
    std::function<void(const std::string& text)> inform;  // mdInformation
};

class TfNewOrder : public QDialog {
    Q_OBJECT
  public:
    TfNewOrder(db::Database& db, app::ProgramFolders folders, app::ClientProfile profile,
               app::UserInterface& ui, long long orderId, OrderWindowActions actions = {},
               QWidget* parent = nullptr);
    long long orderId() const { return orderId_; }
    const OrderData& order() const { return order_; }

    void sendOrder();        // aSendOrder
    void printOrder();       // the print action
    void editLine(int row);  // aEditBasket on a line

    QLabel* statusLabel() const { return lStatus_; }
    QLineEdit* titleEdit() const { return eTitle_; }
    QPlainTextEdit* noteEdit() const { return mNote_; }
    QTableWidget* lines() const { return dbgProducts_; }

  protected:
    void done(int result) override;

  private:
    void reload();
    void postTexts();

    db::Database& db_;
    app::ProgramFolders folders_;
    app::ClientProfile profile_;
    app::UserInterface& ui_;
    long long orderId_;
    OrderWindowActions actions_;
    OrderData order_;
    QLabel* lStatus_;
    QLabel* lCurrency_;
    QLabel* lTotals_;
    QLineEdit* eTitle_;
    QPlainTextEdit* mNote_;
    QTableWidget* dbgProducts_;
    QPushButton* bEdit_;
};

// Shows the order window modally. `orderId` -1 makes a new order from the basket first (and so
// empties the basket); returns the order shown, nullopt when the basket was empty.
std::optional<long long> OpenOrder(QWidget* parent, db::Database& db,
                                   const app::ProgramFolders& folders,
                                   const app::ClientProfile& profile, app::UserInterface& ui,
                                   long long orderId);

}  // namespace zentra::orders
