/*
 * Dialog for the proxy, Internet check and mail settings. The constructor builds the form and
 * fills it through load(). OK runs aOkExecute() and only then closes the dialog. Proxy and mail
 * values live in the program folder's ini file, while the connection check lives in database
 * setting 8. The mail password is stored encrypted with the workstation key.
 */
#include "setup_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "crypt.h"
#include "error_report.h"
#include "ini_file.h"
#include "settings.h"
#include "text/cp1251.h"

namespace zentra::app {
namespace {

// Ini section names; the group boxes show the same texts as their captions.
constexpr const char* kProxy = "Прокси-сервер";
constexpr const char* kMail = "Отправка почты";

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string s(const QString& t) { return t.toUtf8().toStdString(); }
// Settings are stored as the words "да" or "нет", not as numbers.
std::string yesNo(bool v) { return v ? "да" : "нет"; }
// The comparison is made after lowercasing, so "Да" or "ДА" ticks a box; anything else, an empty
// value included, leaves it clear.
bool isYesLower(const std::string& v) { return text::lowerUtf8(v) == "да"; }
// Goes through QString to strip surrounding spaces, so a stored " да " still counts as yes.
std::string trimmed(const std::string& v) { return s(q(v).trimmed()); }

// Each edit gets an object name, so it can be found with findChild.
QLineEdit* edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

}  // namespace

TfSetup::TfSetup(db::Database& db, ProgramFolders folders, QWidget* parent)
    : QDialog(parent), db_(db), folders_(std::move(folders)) {
    setObjectName("fSetup");
    setWindowTitle(QStringLiteral("Настройки"));
    auto* layout = new QVBoxLayout(this);

    auto* proxy = new QGroupBox(QStringLiteral("Прокси-сервер"), this);
    auto* pf = new QFormLayout(proxy);
    cbUseProxy_ = new QCheckBox(QStringLiteral("Использовать прокси-сервер"), proxy);
    cbUseProxy_->setObjectName("cbUseProxy");
    eProxyHost_ = edit(proxy, "eProxyHost");
    eProxyPort_ = edit(proxy, "eProxyPort");
    pf->addRow(cbUseProxy_);
    pf->addRow(QStringLiteral("Сервер:"), eProxyHost_);
    pf->addRow(QStringLiteral("Порт:"), eProxyPort_);
    layout->addWidget(proxy);

    cbCheckInternet_ = new QCheckBox(QStringLiteral("Проверять соединение с Internet"), this);
    cbCheckInternet_->setObjectName("cbCheckInternet");
    layout->addWidget(cbCheckInternet_);

    auto* mail = new QGroupBox(QStringLiteral("Отправка почты"), this);
    auto* mf = new QFormLayout(mail);
    cbMailAuth_ = new QCheckBox(QStringLiteral("Сервер требует авторизации"), mail);
    cbMailAuth_->setObjectName("cbMailAuth");
    eMailHost_ = edit(mail, "eMailHost");
    eMailPort_ = edit(mail, "eMailPort");
    eMailUser_ = edit(mail, "eMailUser");
    eMailPassword_ = edit(mail, "eMailPassword");
    eMailPassword_->setEchoMode(QLineEdit::Password);
    mf->addRow(cbMailAuth_);
    mf->addRow(QStringLiteral("SMTP сервер:"), eMailHost_);
    mf->addRow(QStringLiteral("Порт:"), eMailPort_);
    mf->addRow(QStringLiteral("Пользователь:"), eMailUser_);
    mf->addRow(QStringLiteral("Пароль:"), eMailPassword_);
    layout->addWidget(mail);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // accept() comes after aOkExecute(), so when a field cannot be stored the throw skips it and
    // the dialog stays open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        aOkExecute();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Runs last, because it fills the widgets created above.
    load();
}

void TfSetup::load() {
    const auto ini = folders_.ini();
    cbUseProxy_->setChecked(isYesLower(readIni(ini, kProxy, "Использовать прокси-сервер")));
    eProxyHost_->setText(q(readIni(ini, kProxy, "Host")));
    eProxyPort_->setText(q(readIni(ini, kProxy, "Порт")));
    // Unlike its neighbours, the connection check is read from database setting 8; the value is
    // trimmed before the yes test.
    cbCheckInternet_->setChecked(isYesLower(trimmed(readConst(db_, 8, false, "да",
                                                              "Проверять соединение с Internet", true))));
    cbMailAuth_->setChecked(isYesLower(readIni(ini, kMail, "Аутентификация")));
    eMailHost_->setText(q(readIni(ini, kMail, "SMTP сервер")));
    eMailPort_->setText(q(readIni(ini, kMail, "Порт")));
    eMailUser_->setText(q(readIni(ini, kMail, "Пользователь")));
    std::string password;
    // Reverses what aOkExecute writes: the value is decrypted with the workstation key and then
    // read as windows-1251.
    try {
        password = text::cp1251ToUtf8(
            cryptText(readIni(ini, kMail, "Пароль"), CryptKey::Workstation, false));
    } catch (const CryptError&) {
        // An empty or damaged value shows as an empty password.
    }
    eMailPassword_->setText(q(password));
}

void TfSetup::aOkExecute() {
    // The ini file and the database hold windows-1251: a character they cannot store is the
    // user's to correct, checked before anything is written.
    const std::pair<QLineEdit*, const char*> fields[] = {
        {eProxyHost_, "Сервер"}, {eProxyPort_, "Порт"},        {eMailHost_, "SMTP сервер"},
        {eMailPort_, "Порт"},    {eMailUser_, "Пользователь"}, {eMailPassword_, "Пароль"}};
    // Each conversion result is discarded; only the throw matters. The first field that fails gets
    // the focus, and its label names it in the message. The check boxes need no test, because
    // their values are always "да" or "нет".
    for (const auto& [edit, label] : fields) {
        try {
            text::utf8ToCp1251(s(edit->text()));
        } catch (const text::EncodingError& e) {
            edit->setFocus();
            throw gridlib::EUserException("Поле \"" + std::string(label) + "\": " + e.what() + ".");
        }
    }
    // All ini entries are set and then saved at once; the database setting is written only after
    // the file has been saved.
    IniFile ini(folders_.ini());
    ini.write(kProxy, "Использовать прокси-сервер", yesNo(cbUseProxy_->isChecked()));
    ini.write(kProxy, "Host", s(eProxyHost_->text()));
    ini.write(kProxy, "Порт", s(eProxyPort_->text()));
    ini.write(kMail, "Аутентификация", yesNo(cbMailAuth_->isChecked()));
    ini.write(kMail, "SMTP сервер", s(eMailHost_->text()));
    ini.write(kMail, "Порт", s(eMailPort_->text()));
    ini.write(kMail, "Пользователь", s(eMailUser_->text()));
    // The password is converted to windows-1251 before encryption, so that load() gets back the
    // typed text.
    ini.write(kMail, "Пароль",
              cryptText(text::utf8ToCp1251(s(eMailPassword_->text())), CryptKey::Workstation, true));
    ini.save();
    writeConst(db_, 8, yesNo(cbCheckInternet_->isChecked()), false);
}

}  // namespace zentra::app
