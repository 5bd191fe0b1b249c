/*
 * Edits the client's contact data and the discount (setting 6). The constructor fills the line
 * edits from readClientContact and readSetting. done(), which every way of closing passes through,
 * writes them back once. The discount field accepts any text while the dialog is open;
 * discountToStore normalises it only when it is written.
 */
#include "client_info_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client_contact.h"
#include "settings.h"
#include "text/format_settings.h"

namespace zentra::orders {

// Comma or point; anything else is no discount.
std::string discountToStore(const std::string& text) {
    std::string t = trimmed(text);
    // On success the trimmed text is returned as typed, not reformatted. For example, " 2,5 " is
    // stored as "2,5", while "abc" or "" is stored as "0".
    if (text::FormatSettings::russian().parseNumber(t)) return t;
    return "0";
}

// Fields filled from the settings, trimmed; the discount as stored.
TfClientInfo::TfClientInfo(db::Database& db, QWidget* parent) : QDialog(parent), db_(db) {
    setObjectName("TfClientInfo");
    setWindowTitle("Данные клиента");
    ClientContact c = readClientContact(db);
    auto edit = [this](const char* name, const std::string& value) {
        auto* e = new QLineEdit(QString::fromStdString(value), this);
        e->setObjectName(name);
        e->setMinimumWidth(320);
        return e;
    };
    eOrg_ = edit("eOrg", c.organisation);
    eAddr_ = edit("eAddr", c.address);
    ePerson_ = edit("ePerson", c.person);
    ePhone_ = edit("ePhone", c.phone);
    eEmail_ = edit("eEmail", c.email);
    // The field starts from the stored setting as it is, without passing through discountToStore.
    eDiscount_ = edit("eDiscount", app::readSetting(db, 6));
    auto* form = new QFormLayout;
    form->addRow("Организация:", eOrg_);
    form->addRow("Адрес:", eAddr_);
    form->addRow("Контактное лицо:", ePerson_);
    form->addRow("Телефон:", ePhone_);
    form->addRow("E-mail:", eEmail_);
    form->addRow("Скидка, %:", eDiscount_);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(ok, 0, Qt::AlignRight);
}

QLineEdit* TfClientInfo::field(const char* name) const {
    return findChild<QLineEdit*>(name);
}

// Every way of closing ends here: the data is written once.
void TfClientInfo::done(int result) {
    // written_ ensures that a second call to done() does not write the data again.
    if (!written_) {
        written_ = true;
        // Braced initialisation follows ClientContact's declaration order (organisation, phone,
        // address, email, person), not the order of the form's rows.
        ClientContact c{eOrg_->text().toStdString(), ePhone_->text().toStdString(),
                        eAddr_->text().toStdString(), eEmail_->text().toStdString(),
                        ePerson_->text().toStdString()};
        writeClientContact(db_, c);
        app::writeConst(db_, 6, discountToStore(eDiscount_->text().toStdString()), false);
    }
    // The base done() runs after writing, so the data is already stored when exec() returns.
    QDialog::done(result);
}

void ShowClientInfo(db::Database& db, QWidget* parent) {
    TfClientInfo dialog(db, parent);
    // The result of exec() is ignored because done() saves the data however the dialog closes.
    dialog.exec();
}

}  // namespace zentra::orders
