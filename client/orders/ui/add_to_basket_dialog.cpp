/*
 * Builds a modal quantity dialog as a thin Qt view over a QuantityEditor model, which holds the
 * value, its text, the price and amount texts, and whether OK is allowed. The constructor lays out
 * the controls and wires each one to the model. Typed text goes into the model, and then refresh()
 * redraws the amount and OK's enabled state. The arrow buttons change the model and write its text
 * back into the field, so they reach refresh() through the same textChanged path. EditQuantity
 * wraps construction, exec and copying the value back to the caller.
 */
#include "add_to_basket_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace zentra::orders {

// Price, quantity with up/down, amount, OK and Cancel.
TfAddToBasket::TfAddToBasket(int quantity, bool addMode, double price, QWidget* parent)
    : QDialog(parent), model_(quantity, addMode, price) {
    setWindowTitle("Количество");
    setObjectName("TfAddToBasket");
    auto* grid = new QGridLayout(this);
    lPrice_ = new QLabel(QString::fromStdString(model_.priceText()), this);
    lPrice_->setObjectName("lPrice");
    eQty_ = new QLineEdit(QString::fromStdString(model_.text()), this);
    eQty_->setObjectName("eQty");
    auto* up = new QToolButton(this);
    up->setObjectName("bUp");
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setObjectName("bDown");
    down->setArrowType(Qt::DownArrow);
    lAmount_ = new QLabel(this);
    lAmount_->setObjectName("lAmount");
    bOk_ = new QPushButton("OK", this);
    bOk_->setDefault(true);
    auto* cancel = new QPushButton("Отмена", this);
    grid->addWidget(new QLabel("Цена:", this), 0, 0);
    grid->addWidget(lPrice_, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Количество:", this), 1, 0);
    auto* spin = new QHBoxLayout;
    spin->addWidget(eQty_);
    spin->addWidget(up);
    spin->addWidget(down);
    grid->addLayout(spin, 1, 1, 1, 2);
    grid->addWidget(new QLabel("Сумма:", this), 2, 0);
    grid->addWidget(lAmount_, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOk_);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 3);
    // This fires for keystrokes and for the setText calls made by the arrow buttons, so both kinds
    // of change update the model and the display the same way.
    connect(eQty_, &QLineEdit::textChanged, this, [this](const QString& t) {
        model_.setText(t.toStdString());
        refresh();
    });
    connect(up, &QToolButton::clicked, this, [this] {
        model_.up();
        // Writing the model's text back into the field triggers the textChanged handler, which
        // refreshes the display, so this handler does not call refresh() itself.
        eQty_->setText(QString::fromStdString(model_.text()));
    });
    connect(down, &QToolButton::clicked, this, [this] {
        model_.down();
        eQty_->setText(QString::fromStdString(model_.text()));
    });
    connect(bOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Selecting the whole text means the first keystroke replaces the initial quantity instead of
    // appending to it.
    eQty_->selectAll();
    // The textChanged connection was made after eQty_ received its initial text. Without this
    // call, the amount label would stay empty and OK would keep its default state until the first
    // edit.
    refresh();
}

// Amount and OK follow the typed text.
void TfAddToBasket::refresh() {
    lAmount_->setText(QString::fromStdString(model_.amountText()));
    bOk_->setEnabled(model_.okEnabled());
}

// Modal, created and freed per use.
bool EditQuantity(QWidget* parent, int& quantity, bool addMode, double price) {
    TfAddToBasket dialog(quantity, addMode, price, parent);
    // The caller's quantity is written only on Accepted; Cancel or closing the window leaves it as
    // it was passed in.
    if (dialog.exec() != QDialog::Accepted) return false;
    quantity = dialog.quantity();
    return true;
}

}  // namespace zentra::orders
