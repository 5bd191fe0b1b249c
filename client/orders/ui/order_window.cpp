/*
 * Shows one stored order in a modal window where the user can change line quantities, send the
 * order and print it. TfNewOrder keeps a copy of the order in order_. reload() refreshes that copy
 * from loadOrder after each change and redraws the status, table and totals. postTexts() stores
 * the typed title and note before any action that reads the order and again on closing. Sending,
 * printing, quantity editing and messages come through OrderWindowActions; any left empty get
 * defaults bound to the window. OpenOrder creates an order from the basket when given -1 and loads
 * and saves the form setup around exec.
 */
#include "order_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "add_to_basket_dialog.h"
#include "db/database.h"
#include "form_setup.h"
#include "message_box.h"
#include "order_print.h"
#include "send_master.h"
#include "settings.h"
#include "text/format_settings.h"

namespace zentra::orders {

namespace {
// Message boxes of the printer through the program's interface.
class PrinterUi : public IPrinterUi {
  public:
    explicit PrinterUi(app::UserInterface& ui) : ui_(ui) {}
    // Printer errors are forwarded to the program's message box under the caption that was passed
    // in.
    void showError(const std::string& caption, const std::string& text) override {
        ui_.message(caption, text);
    }

  private:
    app::UserInterface& ui_;
};

QString money(double v) {
    // Formats a money value with exactly two decimals in the Russian number format, for prices,
    // line amounts and the total.
    return QString::fromStdString(text::FormatSettings::russian().formatFixed(v, 2));
}
}  // namespace

// Status line, title, note, lines, totals, and the actions.
TfNewOrder::TfNewOrder(db::Database& db, app::ProgramFolders folders, app::ClientProfile profile,
                       app::UserInterface& ui, long long orderId, OrderWindowActions actions,
                       QWidget* parent)
    : QDialog(parent),
      db_(db),
      folders_(std::move(folders)),
      profile_(std::move(profile)),
      ui_(ui),
      orderId_(orderId),
      actions_(std::move(actions)) {
    setObjectName("TfNewOrder");
    resize(760, 480);
    // Each default captures this and is stored in actions_, which the window owns, so the defaults
    // live exactly as long as the window.
    if (!actions_.send)
        actions_.send = [this](const OrderData& o) {
            return SendOrder(this, db_, folders_, profile_, ui_, o);
        };
    if (!actions_.print)
        actions_.print = [this](long long id) {
            // The PrinterUi wrapper lives only for the duration of this single print call.
            PrinterUi printerUi(ui_);
            orders::printOrder(db_, folders_.home, printerUi, id);
        };
    if (!actions_.editQuantity)
        actions_.editQuantity = [this](int& q, double price) {
            // addMode is passed as false because this dialog edits the quantity of an existing
            // line.
            return EditQuantity(this, q, false, price);
        };
    if (!actions_.inform)
        actions_.inform = [this](const std::string& text) {
            gridlib::showMessage(this, gridlib::MessageKind::Information, "Информация",
                                 QString::fromStdString(text));
        };
    lStatus_ = new QLabel(this);
    lStatus_->setObjectName("lStatus");
    eTitle_ = new QLineEdit(this);
    eTitle_->setObjectName("eTitle");
    eTitle_->setMaxLength(250);
    mNote_ = new QPlainTextEdit(this);
    mNote_->setObjectName("mNote");
    mNote_->setMaximumHeight(70);
    dbgProducts_ = new QTableWidget(this);
    dbgProducts_->setObjectName("dbgProducts");
    dbgProducts_->setColumnCount(6);
    dbgProducts_->setHorizontalHeaderLabels(
        {"Номер", "Наименование", "Каталог", "Цена", "Кол-во", "Сумма"});
    // Cells cannot be edited in place; quantities change only through editLine.
    dbgProducts_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgProducts_->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgProducts_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    dbgProducts_->verticalHeader()->hide();
    lTotals_ = new QLabel(this);
    lTotals_->setObjectName("lTotals");
    lCurrency_ = new QLabel(this);
    lCurrency_->setObjectName("lCurrency");
    bEdit_ = new QPushButton("Изменить количество", this);
    auto* bSend = new QPushButton("Отправить", this);
    auto* bPrint = new QPushButton("Печать", this);
    auto* bClose = new QPushButton("Закрыть", this);
    // currentRow() is -1 when no row is current; editLine ignores any row that is out of range.
    connect(bEdit_, &QPushButton::clicked, this, [this] { editLine(dbgProducts_->currentRow()); });
    connect(dbgProducts_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { editLine(row); });
    connect(bSend, &QPushButton::clicked, this, &TfNewOrder::sendOrder);
    connect(bPrint, &QPushButton::clicked, this, &TfNewOrder::printOrder);
    connect(bClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* form = new QVBoxLayout(this);
    form->addWidget(lStatus_);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel("Заголовок:", this));
    titleRow->addWidget(eTitle_, 1);
    form->addLayout(titleRow);
    form->addWidget(new QLabel("Примечание:", this));
    form->addWidget(mNote_);
    form->addWidget(dbgProducts_, 1);
    auto* totalsRow = new QHBoxLayout;
    totalsRow->addWidget(lTotals_);
    totalsRow->addWidget(lCurrency_);
    totalsRow->addStretch();
    form->addLayout(totalsRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bEdit_);
    buttons->addStretch();
    buttons->addWidget(bPrint);
    buttons->addWidget(bSend);
    buttons->addWidget(bClose);
    form->addLayout(buttons);

    // Setting 33 is the currency code. An empty or unparsable value falls back to 0.
    int currency =
        static_cast<int>(text::parseMachineInteger(app::readSetting(db_, 33)).value_or(0));
    lCurrency_->setText(QString::fromStdString(app::currencyName(currency)));
    // reload() throws when the order is missing, so construction fails before the window is ever
    // shown.
    reload();
    // The title and note edits are filled only here. reload() leaves them alone, so text being
    // typed survives the reloads that follow edits and sends.
    eTitle_->setText(QString::fromStdString(order_.header.title));
    mNote_->setPlainText(QString::fromStdString(order_.header.note));
}

// qOrder and qProducts again, and the status they give.
void TfNewOrder::reload() {
    std::optional<OrderData> data = loadOrder(db_, orderId_);
    if (!data) throw std::runtime_error("Заказ " + std::to_string(orderId_) + " не найден");
    order_ = std::move(*data);
    setWindowTitle(QString::fromStdString("Заказ №" + order_.header.number));
    // A status of 1 means the order was sent; any other value is shown as not sent.
    const bool sent = order_.header.status == 1;
    lStatus_->setText(sent ? "заказ отправлен" : "заказ еще не был отправлен");
    lStatus_->setStyleSheet(sent ? "color: green; font-weight: bold;"
                                 : "color: red; font-weight: bold;");
    QIcon icon =
        style()->standardIcon(sent ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning);
    setWindowIcon(icon);
    const QString readOnly = "background: rgb(239,239,239);";
    // A sent order has its title and note locked; reload() unlocks them again if the status is no
    // longer 1.
    eTitle_->setReadOnly(sent);
    mNote_->setReadOnly(sent);
    eTitle_->setStyleSheet(sent ? "QLineEdit {" + readOnly + "}"
                                : "QLineEdit { background: white; }");
    mNote_->setStyleSheet(sent ? "QPlainTextEdit {" + readOnly + "}"
                               : "QPlainTextEdit { background: white; }");
    // Setting the row count to the new number of lines drops surplus rows, and the loop below
    // fills every remaining cell.
    dbgProducts_->setRowCount(static_cast<int>(order_.lines.size()));
    for (int r = 0; r < static_cast<int>(order_.lines.size()); ++r) {
        const OrderLine& l = order_.lines[r];
        // A new item is created for each cell; the table takes ownership of it.
        auto set = [&](int c, const QString& t, bool number) {
            auto* item = new QTableWidgetItem(t);
            if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            dbgProducts_->setItem(r, c, item);
        };
        set(0, QString::fromStdString(l.number), false);
        set(1, QString::fromStdString(l.name), false);
        set(2, QString::fromStdString(l.dirName), false);
        set(3, money(l.price), true);
        set(4, QString::fromStdString(text::FormatSettings::russian().formatGeneral(l.quantity)),
            true);
        set(5, money(l.amount), true);
    }
    dbgProducts_->resizeColumnsToContents();
    lTotals_->setText("Итого: " +
                      QString::fromStdString(
                          text::FormatSettings::russian().formatGeneral(order_.header.quantity)) +
                      " шт. на сумму " + money(order_.header.amount));
    // Edit is disabled when the order has no lines, because editLine would have no row to act on.
    bEdit_->setEnabled(!order_.lines.empty());
}

// The typed title and note are stored before anything reads the order.
void TfNewOrder::postTexts() {
    const std::string title = eTitle_->text().toStdString();
    const std::string note = mNote_->toPlainText().toStdString();
    // The database is written only when something changed, so closing an untouched window performs
    // no write.
    if (title != order_.header.title || note != order_.header.note) {
        saveOrderText(db_, orderId_, title, note);
        order_.header.title = title;
        order_.header.note = note;
    }
}

// Quantity of one line, then the order's totals.
void TfNewOrder::editLine(int row) {
    if (row < 0 || row >= static_cast<int>(order_.lines.size())) return;
    const OrderLine& l = order_.lines[row];
    // OrderLine's quantity is cast to int for the dialog, and the result overwrites the whole
    // value.
    int q = static_cast<int>(l.quantity);
    // Cancelling the dialog leaves both the database and the window unchanged.
    if (!actions_.editQuantity(q, l.price)) return;
    postTexts();
    // l refers into order_.lines, so l.id has to be read before reload() replaces order_.
    setOrderLineQuantity(db_, orderId_, l.id, q);
    reload();
    // Keeps the edited line selected after reload() has rebuilt the table.
    dbgProducts_->selectRow(row);
}

// Re-send question, the wizard, and the sent mark only after success.
void TfNewOrder::sendOrder() {
    postTexts();
    // An order that has already been sent asks first; if the user declines, only the title and
    // note have been stored.
    if (order_.header.status == 1 && !ui_.ask("Заказ уже был отправлен. Отправить его еще раз?"))
        return;
    // order_ already holds the current title and note because postTexts() ran first. A failed send
    // leaves the status unchanged.
    if (!actions_.send(order_)) return;
    // Reloading after marking the order shows the green status and locks the title and note.
    markOrderSent(db_, orderId_);
    reload();
    actions_.inform("Заказ успешно отправлен.");
}

// Committed first, so the report sees what the window shows.
void TfNewOrder::printOrder() {
    postTexts();
    actions_.print(orderId_);
}

void TfNewOrder::done(int result) {
    // A failure while storing the texts is reported instead of propagated, so the window still
    // closes.
    try {
        postTexts();
    } catch (const std::exception& e) {
        ui_.message("Ошибка", e.what());
    }
    QDialog::done(result);
}

std::optional<long long> OpenOrder(QWidget* parent, db::Database& db,
                                   const app::ProgramFolders& folders,
                                   const app::ClientProfile& profile, app::UserInterface& ui,
                                   long long orderId) {
    // -1 means there is no order yet, so one is created from the basket first.
    if (orderId == -1) {
        std::optional<long long> made = createOrderFromBasket(db, profile, text::Date::today());
        if (!made) return std::nullopt;
        orderId = *made;
    }
    // Empty actions make the window use its default wizard, printer, quantity dialog and message
    // box.
    TfNewOrder window(db, folders, profile, ui, orderId, {}, parent);
    // The window's size and place are kept per user, as every form of the client keeps them.
    formsetup::TNxFormSetup setup(QString::fromStdString(folders.home.string()),
                                  QString::fromStdString(db.params().user));
    // The stored setup is applied before the window is shown and saved again after it closes.
    setup.load(window);
    window.exec();
    setup.save(window);
    return orderId;
}

}  // namespace zentra::orders
