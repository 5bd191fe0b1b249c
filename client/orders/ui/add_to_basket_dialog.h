// TfAddToBasket: the quantity dialog, a thin view over QuantityEditor.
#pragma once

#include <QDialog>

#include "quantity.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zentra::orders {

class TfAddToBasket : public QDialog {
    Q_OBJECT
  public:
    TfAddToBasket(int quantity, bool addMode, double price, QWidget* parent = nullptr);
    int quantity() const { return model_.value(); }
    QLineEdit* quantityEdit() const { return eQty_; }
    QPushButton* okButton() const { return bOk_; }
    QLabel* amountLabel() const { return lAmount_; }

  private:
    void refresh();
    QuantityEditor model_;
    QLabel* lPrice_;
    QLabel* lAmount_;
    QLineEdit* eQty_;
    QPushButton* bOk_;
};

// Shows the dialog modally; true when confirmed, with the typed whole number in `quantity`.
bool EditQuantity(QWidget* parent, int& quantity, bool addMode, double price);

}  // namespace zentra::orders
