/*
 * Shows a modal form for the proxy values of one ini file. The constructor builds the check boxes
 * and fields, then fills them from ProxySettings::read, so the form opens on what is stored. Only
 * OK, through aOkExecute, gathers every field back into a ProxySettings and writes it to the same
 * path; Cancel goes straight to QDialog::reject and leaves the file alone. ShowProxySettings runs
 * the dialog on the stack and ignores its result.
 */
#include "proxy_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "message_box.h"
#include "proxy_settings.h"
#include "text/cp1251.h"

namespace zentra::updates {

namespace {
// Both helpers treat the std::string side as UTF-8, so text read from ProxySettings and text
// written back go through the same conversion.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string s(const QString& t) {
    return t.toStdString();
}
}  // namespace

TfProxySettings::TfProxySettings(std::filesystem::path ini, QWidget* parent)
    : QDialog(parent), ini_(std::move(ini)) {
    setObjectName("fProxySettings");
    setWindowTitle(QStringLiteral("Настройки прокси-сервера"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    cbUseProxy_ = new QCheckBox(QStringLiteral("Использовать прокси-сервер"), this);
    cbUseProxy_->setObjectName("cbUseProxy");
    layout->addWidget(cbUseProxy_);
    auto* form = new QFormLayout;
    eHost_ = new QLineEdit(this);
    eHost_->setObjectName("eHost");
    ePort_ = new QLineEdit(this);
    ePort_->setObjectName("ePort");
    form->addRow(QStringLiteral("Сервер:"), eHost_);
    form->addRow(QStringLiteral("Порт:"), ePort_);
    layout->addLayout(form);
    cbNeedLogin_ = new QCheckBox(QStringLiteral("Нужна авторизация"), this);
    cbNeedLogin_->setObjectName("cbNeedLogin");
    layout->addWidget(cbNeedLogin_);
    auto* login = new QFormLayout;
    eLogin_ = new QLineEdit(this);
    eLogin_->setObjectName("eLogin");
    ePassword_ = new QLineEdit(this);
    ePassword_->setObjectName("ePassword");
    ePassword_->setEchoMode(QLineEdit::Password);
    login->addRow(QStringLiteral("Логин:"), eLogin_);
    login->addRow(QStringLiteral("Пароль:"), ePassword_);
    layout->addLayout(login);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("bOk");
    auto* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("bCancel");
    connect(ok, &QPushButton::clicked, this, &TfProxySettings::aOkExecute);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Values are loaded only after every widget exists. No check box is connected to the fields,
    // so host, port, login and password stay editable whatever is checked.
    const auto p = ProxySettings::read(ini_);
    cbUseProxy_->setChecked(p.use);
    eHost_->setText(q(p.host));
    ePort_->setText(q(p.port));
    cbNeedLogin_->setChecked(p.needLogin);
    eLogin_->setText(q(p.login));
    ePassword_->setText(q(p.password));
    // The width is set to 360 and the height comes from the layout's size hint, so the form is
    // exactly as tall as its rows need.
    resize(360, sizeHint().height());
}

void TfProxySettings::aOkExecute() {
    ProxySettings p;
    p.use = cbUseProxy_->isChecked();
    p.host = s(eHost_->text());
    p.port = s(ePort_->text());
    p.needLogin = cbNeedLogin_->isChecked();
    p.login = s(eLogin_->text());
    p.password = s(ePassword_->text());
    // When writing throws, a warning titled like the dialog is shown and the dialog stays open
    // with the entered values, so the user can correct them or cancel. accept runs only after
    // write returns normally.
    try {
        p.write(ini_);
    } catch (const std::exception& e) {
        gridlib::showMessage(this, gridlib::MessageKind::Warning, windowTitle(), q(e.what()));
        return;
    }
    accept();
}

void ShowProxySettings(const std::filesystem::path& ini, QWidget* parent) {
    TfProxySettings dialog(ini, parent);
    dialog.exec();
}

}  // namespace zentra::updates
