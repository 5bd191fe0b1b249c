/*
 * Edits the mail settings kept in an ini file. The constructor reads them through readMailSettings
 * into a checkbox and line edits; the authentication checkbox enables or disables the user and
 * password fields. save() gathers every field into a fresh MailSettings and passes it to
 * writeMailSettings. Only the OK handler calls save(), and it does so before accept(). Cancel or
 * closing the window leaves the file as it was.
 */
#include "mail_settings_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "order_dispatch.h"

namespace zentra::orders {

// The section's keys; the password deciphered (empty when it cannot be).
TfSendEmailSetup::TfSendEmailSetup(std::filesystem::path ini, QWidget* parent)
    : QDialog(parent), ini_(std::move(ini)) {
    setObjectName("TfSendEmailSetup");
    setWindowTitle("Настройка почты");
    MailSettings s = readMailSettings(ini_);
    auto edit = [this](const char* name, const std::string& value) {
        auto* e = new QLineEdit(QString::fromStdString(value), this);
        e->setObjectName(name);
        e->setMinimumWidth(260);
        return e;
    };
    cbAuth_ = new QCheckBox("Аутентификация", this);
    cbAuth_->setObjectName("cbAuth");
    cbAuth_->setChecked(s.authenticate);
    eSender_ = edit("eSender", s.sender);
    eServer_ = edit("eServer", s.server);
    ePort_ = edit("ePort", s.port);
    eUser_ = edit("eUser", s.user);
    ePassword_ = edit("ePassword", s.password);
    // The password is masked on screen but is held in the field as plain text.
    ePassword_->setEchoMode(QLineEdit::Password);
    // User and password mean something only with the login.
    auto followAuth = [this] {
        eUser_->setEnabled(cbAuth_->isChecked());
        ePassword_->setEnabled(cbAuth_->isChecked());
    };
    connect(cbAuth_, &QCheckBox::toggled, this, followAuth);
    // The checkbox state was set before the connection existed, and toggled fires only on a
    // change, so the initial enabled state is applied by calling followAuth directly.
    followAuth();
    auto* form = new QFormLayout;
    form->addRow("Отправитель:", eSender_);
    form->addRow("SMTP сервер:", eServer_);
    form->addRow("Порт:", ePort_);
    form->addRow(cbAuth_);
    form->addRow("Пользователь:", eUser_);
    form->addRow("Пароль:", ePassword_);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Отмена", this);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Saving before accept() means the file is already written when exec() returns to
        // ShowMailSettings.
        save();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);
}

QLineEdit* TfSendEmailSetup::field(const char* name) const {
    // Looks up a line edit by object name, for example "eServer". findChild returns null for a
    // name that does not exist, and also for "cbAuth", because that object is not a QLineEdit.
    return findChild<QLineEdit*>(name);
}

// Back into the ini file, the password enciphered.
void TfSendEmailSetup::save() {
    // Every field is filled from the form. User and password are saved even while they are
    // disabled, so unticking authentication does not clear them.
    MailSettings s;
    s.authenticate = cbAuth_->isChecked();
    s.sender = eSender_->text().toStdString();
    s.server = eServer_->text().toStdString();
    s.port = ePort_->text().toStdString();
    s.user = eUser_->text().toStdString();
    s.password = ePassword_->text().toStdString();
    writeMailSettings(ini_, s);
}

void ShowMailSettings(const std::filesystem::path& ini, QWidget* parent) {
    TfSendEmailSetup dialog(ini, parent);
    dialog.exec();
}

}  // namespace zentra::orders
