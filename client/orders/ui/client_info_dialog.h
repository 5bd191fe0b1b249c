// TfClientInfo: the client's contact data and discount (settings 1 to 6), written back however
// the dialog closes. The discount is checked only then, so "2,5" can be typed at all.
#pragma once

#include <QDialog>

class QLineEdit;

namespace zentra::db {
class Database;
}

namespace zentra::orders {

// The discount field's text as stored: a number (decimal comma or point), else "0".
std::string discountToStore(const std::string& text);

class TfClientInfo : public QDialog {
    Q_OBJECT
  public:
    TfClientInfo(db::Database& db, QWidget* parent = nullptr);
    QLineEdit* field(const char* name) const;

  protected:
    void done(int result) override;

  private:
    db::Database& db_;
    QLineEdit *eOrg_, *eAddr_, *ePerson_, *ePhone_, *eEmail_, *eDiscount_;
    bool written_ = false;
};

void ShowClientInfo(db::Database& db, QWidget* parent = nullptr);

}  // namespace zentra::orders
