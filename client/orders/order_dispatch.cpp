/*
 * Reads and writes the workstation's mail settings and reads order recipients from the catalogue
 * database. It then sends an order by SMTP or FTP. OrderDispatcher::send chooses the route by
 * Recipient::mode. Each route builds the workbook with orderWorkbookBytes and reports through
 * IDispatchUi with status lines that later gain " -> OK"; on failure it shows the server reply and
 * a message. Stored passwords and FTP data pass through decipher. connectDialup is separate: it
 * brings up a dial-up entry for a send.
 */
#include "order_dispatch.h"

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "crypt.h"
#include "db/database.h"
#include "db/statement.h"
#include "ini_file.h"
#include "mail_message.h"
#include "order_workbook.h"
#include "proxy_settings.h"
#include "safe_files.h"
#include "settings.h"
#include "smtp_client.h"
#include "statements.h"
#include "text/cp1251.h"
#include "text/format_settings.h"
#include "transfer.h"

namespace zentra::orders {

namespace sql = catalogue::sql;

namespace {
// A stored enciphered text as UTF-8, nullopt when it cannot be deciphered.
std::optional<std::string> decipher(const std::string& stored, app::CryptKey key) {
    try {
        // cryptText with false deciphers. Any exception from it or from the conversion becomes
        // nullopt, so a damaged value reads as missing.
        return text::cp1251ToUtf8(app::cryptText(stored, key, false));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
}  // namespace

// The mail keys of the workstation.
MailSettings readMailSettings(const std::filesystem::path& ini) {
    app::IniFile f(ini);
    MailSettings s;
    s.sender = f.read(kMailSection, "Отправитель");
    s.server = f.read(kMailSection, "SMTP сервер");
    s.port = f.read(kMailSection, "Порт");
    // Only "да" in any letter case turns authentication on; a missing key or any other value reads
    // as false.
    s.authenticate = text::lowerUtf8(f.read(kMailSection, "Аутентификация")) == "да";
    s.user = f.read(kMailSection, "Пользователь");
    // An undecipherable password becomes empty, so the settings can still be read and edited.
    s.password = decipher(f.read(kMailSection, "Пароль"), app::CryptKey::Workstation)
                     .value_or(std::string());
    return s;
}

// The OK of the mail settings dialog.
void writeMailSettings(const std::filesystem::path& ini, const MailSettings& s) {
    app::IniFile f(ini);
    f.write(kMailSection, "Аутентификация", s.authenticate ? "да" : "нет");
    f.write(kMailSection, "Отправитель", s.sender);
    f.write(kMailSection, "SMTP сервер", s.server);
    f.write(kMailSection, "Порт", s.port);
    f.write(kMailSection, "Пользователь", s.user);
    // The password goes back to windows-1251 before enciphering, which mirrors decipher. Every key
    // is written, empty ones too.
    f.write(kMailSection, "Пароль",
            app::cryptText(text::utf8ToCp1251(s.password), app::CryptKey::Workstation, true));
    f.save();
}

// qOrderRecip.
std::vector<RecipientItem> listRecipients(db::Database& db) {
    db::Statement st(db, sql::qOrderRecip.select);
    st.execute();
    std::vector<RecipientItem> out;
    while (st.fetch())
        out.push_back({st.value("F_ID").toInt(), st.value("F_NAME").toText()});
    return out;
}

// qGetOrderRecip with the FTP data deciphered all or nothing.
std::optional<Recipient> readRecipient(db::Database& db, long long id) {
    db::Statement st(db, sql::qGetOrderRecip.select);
    st.setParam("PID", id);
    st.execute();
    // With no row there is nullopt, which chooseRecipient turns into an error text.
    if (!st.fetch()) return std::nullopt;
    Recipient r;
    r.id = id;
    r.mode = static_cast<int>(st.value("F_RECIPMODE").toInt());
    r.email = st.value("F_ORDEREMAIL").toText();
    r.address = st.value("F_ADDR").toText();
    r.phone = st.value("F_PHONE").toText();
    auto host = decipher(st.value("F_FTP").toText(), app::CryptKey::Catalogue);
    auto user = decipher(st.value("F_FTP_USER").toText(), app::CryptKey::Catalogue);
    auto pass = decipher(st.value("F_FTP_PASS").toText(), app::CryptKey::Catalogue);
    // All three must decipher, or all FTP fields stay empty. sendByFtp then reports that no server
    // address is set.
    if (host && user && pass) {
        r.ftpHost = *host;
        r.ftpUser = *user;
        r.ftpPassword = *pass;
    }
    // This query is closed before listRecipients opens another one on the same database.
    st.close();
    for (const RecipientItem& item : listRecipients(db))
        if (item.id == id) r.name = item.name;
    return r;
}

// The line under the recipient choice.
std::string recipientSummary(const Recipient& r) {
    return "Адрес: " + r.address + "; Тел: " + r.phone + "; E-mail: " + r.email;
}

// Given, the only one, or the last chosen.
std::optional<Recipient> chooseRecipient(db::Database& db, std::optional<long long> given,
                                         std::string& error) {
    ensureOrderSettingRows(db);
    std::vector<RecipientItem> all = listRecipients(db);
    long long id;
    if (given) {
        id = *given;
    } else if (all.size() == 1) {
        id = all.front().id;
        // The single recipient is stored as setting 25, the value read when several exist.
        app::writeConst(db, 25, std::to_string(id), false);
    } else {
        // A missing or unreadable setting gives id 0, which is looked up like any other id.
        id = text::parseMachineInteger(app::readSetting(db, 25)).value_or(0);
    }
    std::optional<Recipient> r = readRecipient(db, id);
    if (!r)
        error = all.empty() ? "Не задан ни один получатель заказов"
                            : "Получатель заказа " + std::to_string(id) + " не найден";
    return r;
}

OrderDispatcher::OrderDispatcher(app::ProgramFolders folders, app::ClientProfile profile,
                                 IDispatchUi& ui, DispatchOptions options)
    : folders_(std::move(folders)), profile_(std::move(profile)), ui_(ui), options_(options) {}

// E-mail for mode 0, FTP for mode 1.
bool OrderDispatcher::send(const OrderData& order, const Recipient& recipient,
                           const ClientContact& sender) {
    // Only mode 1 takes FTP; every other mode takes mail.
    if (recipient.mode == 1) return sendByFtp(order, recipient, sender);
    return sendByMail(order, recipient, sender);
}

// The failure end of the mail road: the reason and the server's word stay visible.
bool OrderDispatcher::mailFailed(const std::string& reason, const std::string& serverReply) {
    if (!serverReply.empty()) ui_.addStatus("Ответ сервера: " + serverReply);
    ui_.addStatus("Ошибка отправки заказа");
    // The reason goes on a second line. The function returns false so callers can return its
    // result.
    ui_.showMessage(std::string(kSendFailed) + (reason.empty() ? "" : "\r\n" + reason));
    return false;
}

// Workbook, message, SMTP; nothing is written to disk.
bool OrderDispatcher::sendByMail(const OrderData& order, const Recipient& recipient,
                                 const ClientContact& sender) {
    ui_.addStatus("Режим обмена: E-MAIL");
    std::string workbook = orderWorkbookBytes(order, sender);
    ui_.addStatus("Подготовка письма к отправке.");
    MailSettings mail = readMailSettings(folders_.ini());
    // The sender, recipients and server are checked in this order, and each failure returns before
    // any network work.
    std::string from = trimmed(mail.sender);
    if (from.empty())
        return mailFailed("Не указан адрес отправителя (\"Отправитель\" в настройках почты).", "");
    if (!isSafeAddress(from)) return mailFailed("Недопустимый адрес отправителя: " + from, "");
    std::optional<std::vector<std::string>> to = splitAddressList(recipient.email);
    if (!to) return mailFailed("Недопустимый адрес получателя: " + recipient.email, "");
    if (trimmed(mail.server).empty()) return mailFailed("Не указан SMTP сервер.", "");

    // The body shows the order's creation date in Russian form; the Date header uses the clock
    // instead.
    const std::string date = text::FormatSettings::russian().formatDate(order.header.created);
    MailMessage m;
    m.from = from;
    m.to = recipient.email;
    m.subject = order.header.title;
    m.body =
        orderMailBody(order.header.number, date, order.header.note, sender, kMailOrderFileName);
    m.attachmentName = std::string(kMailOrderFileName);
    m.attachment = std::move(workbook);
    auto now = std::chrono::system_clock::now();
    long long secs =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    m.date = rfc5322Date(secs);
    std::string domain =
        from.substr(from.find('@') == std::string::npos ? from.size() : from.find('@') + 1);
    if (domain.empty()) domain = "localhost";
    m.messageId = "<zentra." + std::to_string(secs) + "." + std::to_string(::getpid()) + "." +
                  std::to_string(order.header.id) + "@" + domain + ">";
    std::string bytes;
    try {
        bytes = buildMimeMessage(m);
    } catch (const std::exception& e) {
        // Any std::exception from buildMimeMessage, such as its std::invalid_argument for an
        // unsafe address, becomes the failure reason.
        return mailFailed(e.what(), "");
    }

    SmtpRequest req;
    req.server = smtpServerText(trimmed(mail.server), trimmed(mail.port));
    // Without authentication, user and password stay empty in the request.
    if (mail.authenticate) {
        req.user = mail.user;
        req.password = mail.password;
    }
    req.from = from;
    req.recipients = *to;
    req.message = std::move(bytes);
    req.connectTimeoutSeconds = options_.connectTimeoutSeconds;
    req.stallTimeoutSeconds = options_.stallTimeoutSeconds;
    // Lets the window handle its events while sendSmtp blocks.
    req.pump = [this] { ui_.pump(); };
    // Closes the "Подготовка письма к отправке." status line.
    ui_.appendStatus(" -> OK");
    ui_.addStatus("Отправка на " + recipient.email);
    SmtpResult res = sendSmtp(req);
    if (!res.ok) return mailFailed(res.error, res.lastReply);
    ui_.appendStatus(" -> OK");
    ui_.addStatus("Успешно отправлено");
    // The pause comes only after a successful send; every failure returns through mailFailed
    // without it.
    ui_.wait(options_.settleMilliseconds);
    return true;
}

namespace {
// A private folder for the one file STOR reads, removed with everything in it however the
// attempt ends: the order file is never left behind.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zentra-order-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the pattern's own buffer and creates the folder; a
        // failure throws into sendByFtp's catch.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("Не удалось создать временную папку");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing and deletes the order file
        // along with the folder.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};
}  // namespace

// Log in, "/zentra/orders", STOR, QUIT on one connection, each step with its status line.
bool OrderDispatcher::sendByFtp(const OrderData& order, const Recipient& recipient,
                                const ClientContact& sender) {
    ui_.addStatus("Режим обмена: FTP");
    std::string error, detail;
    bool ok = false;
    std::optional<std::string> name = ftpOrderFileName(profile_.clientId, order.header.number);
    try {
        // Throwing inside the try turns a bad name into the ordinary failure message.
        if (!name) throw std::invalid_argument("Недопустимое имя файла заказа.");
        // The folder lives until the try block ends, after quit, so the file exists while STOR
        // reads it. It is also removed when an exception leaves the block.
        TemporaryFolder folder;
        const std::filesystem::path file = folder.path() / *name;
        updates::writeFileReplacing(file, orderWorkbookBytes(order, sender));

        updates::FtpOptions o;
        o.timeouts.connectSeconds = options_.connectTimeoutSeconds;
        o.timeouts.stallSeconds = options_.stallTimeoutSeconds;
        o.host = recipient.ftpHost;
        o.user = recipient.ftpUser;
        o.password = recipient.ftpPassword;
        updates::ProxySettings proxy = updates::ProxySettings::read(folders_.ini());
        if (proxy.use) {
            o.gatewayHost = proxy.host;
            o.gatewayPort = proxy.port;
        }
        std::string host;
        int port = 0;
        updates::FtpSession ftp(o);
        ui_.addStatus("Соединение с сервером.");
        updates::TransferResult r;
        // host and port serve only to check the address; an empty or unsplittable host fails
        // before any login.
        if (trimmed(o.host).empty() || !updates::splitFtpHost(o.host, host, port)) {
            error = "Невозможно соедениться с сервером заказов.";
            detail = "не задан адрес сервера заказов";
        } else if (!(r = ftp.login()).ok()) {
            error = "Невозможно соедениться с сервером заказов.";
            detail = r.detail;
        } else {
            ui_.appendStatus(" -> OK");
            ui_.addStatus("Открытие папки заказов.");
            if (!(r = ftp.changeFolder("/zentra/orders")).ok()) {
                error = "На сервере заказов не найдена папка \"orders\".";
                detail = r.detail;
            } else {
                ui_.appendStatus(" -> OK");
                ui_.addStatus("Отправка заказа.");
                if (!(r = ftp.store(file, *name)).ok()) {
                    error = "Невозможно сохранить заказ на сервере.";
                    detail = r.detail;
                } else {
                    ui_.appendStatus(" -> OK");
                    ok = true;
                }
            }
        }
        // QUIT is sent after any step result, but not after an exception.
        ftp.quit();
    } catch (const std::exception& e) {
        // Exceptions set only the error, so no "Ответ сервера" line follows.
        error = e.what();
    }
    if (ok) {
        ui_.addStatus("Заказ успешно отправлен.");
    } else {
        if (!detail.empty()) ui_.addStatus("Ответ сервера: " + detail);
        ui_.addStatus("Ошибка отправки заказа!");
        ui_.showMessage(std::string(kSendFailed) + "\r\n" + error);
    }
    // Unlike the mail route, the pause here follows failure as well as success.
    ui_.wait(options_.settleMilliseconds);
    return ok;
}

// Dial, follow the states, wait for the line to settle.
bool connectDialup(updates::IDialupManager& manager, int entry, IDispatchUi& ui,
                   const DispatchOptions& options, bool& dialled) {
    // dialled is reset first, so every false return leaves it false.
    dialled = false;
    if (entry < 0 || entry >= manager.entryCount()) {
        ui.addStatus("Ошибка соединения");
        return false;
    }
    const std::string name = manager.entryName(entry);
    // An entry that is already connected returns true at once, with dialled false and no pause.
    if (manager.isConnected(entry)) return true;
    int lastState = -2;
    bool failed = false;
    // The handler captures locals by reference, and it is cleared before they go out of scope.
    manager.setEventHandler([&](const updates::DialEvent& e) {
        if (e.error != 0) {
            ui.addStatus("Соединение: " + name + " -> " +
                         (e.errorText.empty() ? "ошибка " + std::to_string(e.error) : e.errorText));
            failed = true;
            return;
        }
        lastState = e.state;
        ui.addStatus("Соединение: " + name + " -> " + updates::dialStateText(e.state));
    });
    manager.dial(entry);
    dialled = true;
    // A manager may report after dial() returned: wait for the end as long as a connect may take.
    for (long waited = 0; !failed && lastState != updates::kDialStateConnected &&
                          waited < options.connectTimeoutSeconds * 1000;
         waited += 100)
        ui.wait(100);
    manager.setEventHandler(nullptr);
    // Running out of time is handled the same way as a reported error.
    if (failed || lastState != updates::kDialStateConnected) {
        ui.addStatus("Ошибка соединения");
        return false;
    }
    // This pause follows only a connection made here.
    ui.wait(options.dialWaitMilliseconds);
    return true;
}

}  // namespace zentra::orders
