// The main window's basket and order actions: the quantity dialog, the order window, copying an
// order back, the client data and the basket import. The rules live in client/orders; this file
// wires them to the three lists and refreshes what the user sees afterwards.
#include <QAction>
#include <QToolBar>

#include "add_to_basket_dialog.h"
#include "basket.h"
#include "browser_data.h"
#include "client_info_dialog.h"
#include "database.h"
#include "main_window.h"
#include "order_actions.h"
#include "order_window.h"
#include "qt_ui.h"
#include "sql_dataset.h"
#include "value.h"
#include "view_settings.h"

namespace zentra::app {

namespace {

// The current row's number and price of a list, or nothing when the list shows no row.
struct CurrentLine {
    long long id = 0;
    int quantity = 0;
    double price = 0;
};

std::optional<CurrentLine> currentLine(data::SqlDataSet& ds) {
    if (!ds.isOpen() || ds.isEmpty()) return std::nullopt;
    CurrentLine l;
    l.id = ds.value("FID").toInt();
    const auto& q = ds.value("FQTY");
    l.quantity = q.isNull() ? 0 : static_cast<int>(q.toDouble());
    const auto& p = ds.value("FPRICE");
    l.price = p.isNull() ? 0 : p.toDouble();
    return l;
}

// Sets the current row's quantity and posts it, as typing it into the list would; a refused
// post leaves the row in edit with the user's value, as the grid does.
void setRowQuantity(data::SqlDataSet& ds, int quantity) {
    ds.edit();
    ds.setValue("FQTY", db::Value(quantity));
    ds.post();
}

}  // namespace

// Connects the basket and order actions; called once the menus exist.
void TfMain::connectOrderActions() {
    auto on = [this](const char* name, void (TfMain::*slot)()) {
        if (QAction* a = findChild<QAction*>(name)) connect(a, &QAction::triggered, this, slot);
    };
    on("aAddToBasket", &TfMain::aAddToBasketExecute);
    on("aEditBasket", &TfMain::aEditBasketExecute);
    on("aDelBasket", &TfMain::aDelBasketExecute);
    on("aNewOrder", &TfMain::aNewOrderExecute);
    on("aOpenOrder", &TfMain::aOpenOrderExecute);
    on("aCopyOrder", &TfMain::aCopyOrderExecute);
    on("aExecuteClientInfo", &TfMain::aExecuteClientInfoExecute);
}

// With setting -9992 "да" the toolbar's local-update button fills the basket from "zak.txt"
// instead, always enabled; the menu item still installs a package.
void TfMain::setupImportButton(QToolBar& tools) {
    bool active = false;
    try {
        active = orders::basketImportActive(db_);
    } catch (const std::exception&) {
        active = false;  // an unreadable setting keeps the ordinary button
    }
    QAction* load = findChild<QAction*>("aLoadUpdate");
    if (!active || !load) return;
    auto* import = new QAction(load->icon(), load->text(), this);
    import->setObjectName("tbLoadUpdate");
    import->setToolTip(QString::fromUtf8(orders::kImportHint.data(),
                                         static_cast<int>(orders::kImportHint.size())));
    tools.insertAction(load, import);
    tools.removeAction(load);
    connect(import, &QAction::triggered, this, &TfMain::importBasketExecute);
}

// An unavailable product with analogues is not added: the user is offered its analogues.
void TfMain::aAddToBasketExecute() {
    auto& p = qProducts();
    const auto line = currentLine(p);
    if (!line) return;
    const int analog = p.fieldIndex("FANALOGCOUNT"), state = p.fieldIndex("FSTATE");
    if (view_ && view_->showAnalogues && analog >= 0 && p.value(analog).toInt() > 0 && state >= 0 &&
        p.value(state).toInt() == 0) {
        if (ui_.ask("Товара нет в наличии. Показать аналогичные товары?")) aShowAnalogListExecute();
        return;
    }
    int quantity = line->quantity;
    if (!orders::EditQuantity(this, quantity, true, line->price)) return;
    setRowQuantity(p, quantity);  // the list's post rules store the amount and refresh the totals
}

void TfMain::aEditBasketExecute() {
    const auto line = currentLine(qFolderProducts());
    if (!line) return;
    int quantity = line->quantity;
    if (!orders::EditQuantity(this, quantity, false, line->price)) return;
    setRowQuantity(qFolderProducts(), quantity);
}

void TfMain::aDelBasketExecute() {
    auto& b = qFolderProducts();
    if (!currentLine(b)) return;
    b.remove();  // the basket's delete statement takes the product out of the basket
    RefreshBasketTotals(false);
    RefreshBasketTotals(true);
}

// A new order from the basket; the basket is emptied in the order's own transaction, so the
// lists are only refreshed here.
void TfMain::aNewOrderExecute() {
    const ClientProfile profile = ClientProfile::fromIni(folders_.ini());
    orders::OpenOrder(this, db_, folders_, profile, ui_, -1);
    RefreshBasketTotals(true);
    data_->openOrders();
}

void TfMain::aOpenOrderExecute() {
    auto& o = qOrders();
    if (!o.isOpen() || o.isEmpty()) return;
    const ClientProfile profile = ClientProfile::fromIni(folders_.ini());
    orders::OpenOrder(this, db_, folders_, profile, ui_, o.value("FID").toInt());
    data_->openOrders();
}

void TfMain::aCopyOrderExecute() {
    auto& o = qOrders();
    if (!o.isOpen() || o.isEmpty()) return;
    const ClientProfile profile = ClientProfile::fromIni(folders_.ini());
    if (orders::CopyOrderToBasketAsked(db_, ui_, profile, o.value("FID").toInt()))
        RefreshBasketTotals(true);
}

void TfMain::aExecuteClientInfoExecute() {
    orders::ShowClientInfo(db_, this);
}

// The toolbar button that fills the basket from "zak.txt" (setting -9992 "да").
void TfMain::importBasketExecute() {
    const ClientProfile profile = ClientProfile::fromIni(folders_.ini());
    orders::ImportBasketFromFile(db_, folders_, profile, ui_);
    RefreshBasketTotals(true);
}

}  // namespace zentra::app
