/*
 * Runs the update download wizard against a RetrievalView: the connection page loads and saves the
 * local network or dial-up choice in the ini file, and next() either transfers at once or dials,
 * after which onDialEvent and the wizard timer lead to transfer(). transfer() reads the server
 * settings and either fetches one package over HTTP, or over FTP fetches updates.xml into
 * TINSTALLED_UPDATE offers shown as a checkbox page. fetchChecked() then downloads and installs
 * each checked offer, writes a history row for it and deletes the offer. Rows whose FSETUPDATE is
 * set form the history that installedUpdates and the history page read, and QueuedTimer fires
 * timer callbacks one after another.
 */
#include "retrieval.h"

#include <pugixml.hpp>

#include <cassert>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "crypt.h"
#include "database.h"
#include "ini_file.h"
#include "proxy_settings.h"
#include "safe_files.h"
#include "settings.h"
#include "statement.h"
#include "statements.h"
#include "text/cp1251.h"
#include "text/datetime.h"
#include "update_document.h"

namespace fs = std::filesystem;
namespace sql = zentra::catalogue::sql;

namespace zentra::updates {

namespace {

// Keys of the ini file's connection section; openConnectionPage reads them and saveConnection
// writes them back under the same names.
constexpr const char* kConnection = "Соединение";
constexpr const char* kConnectionKind = "Способ соединения";
constexpr const char* kConnectionEntry = "Наименоание Dial up соединения";
constexpr const char* kLocalNetwork = "локальная сеть";
constexpr const char* kDialUp = "dial up";
// Both FTP paths change into this server folder after logging in, and fetchRow changes into it
// again after a reconnect.
constexpr const char* kUpdateFolder = "/zentra/updates";
constexpr const char* kListTitle = "Установленные обновления";
constexpr const char* kCannotConnect = "Невозможно соедениться с серером обновлений.";
constexpr const char* kNoFolder = "На сервере обновлений не найдена папка \"updates\".";
constexpr const char* kResultHeader = "Результат выполнения обновления";

// The offers of the list page; installed updates stay in the table for the history.
constexpr std::string_view kOffers =
    "SELECT FID, FUPDATEID, FUPDATETYPE, FUPDATEDATE, FUPDATENAME, FUPDATECOMMENTS, "
    "FUPDATEFILENAME, FUPDATECHECKED FROM TINSTALLED_UPDATE WHERE FSETUPDATE IS NULL ORDER BY FID";
// History rows: FSETUPDATE holds the install date, and FUPDATEDATA the file list that record
// writes for kind 4 updates.
constexpr std::string_view kInstalled =
    "SELECT FID, FUPDATEID, FUPDATETYPE, FUPDATEDATE, FUPDATENAME, FUPDATECOMMENTS, "
    "FUPDATEFILENAME, FSETUPDATE, FUPDATEDATA FROM TINSTALLED_UPDATE WHERE FSETUPDATE IS NOT NULL "
    "ORDER BY FID";
// FSETUPDATE is left out, so the new row is an offer that kOffers selects; the size is always
// stored as 0.
constexpr std::string_view kInsertOffer =
    "INSERT INTO TINSTALLED_UPDATE (FUPDATEID, FUPDATETYPE, FUPDATEDATE, FUPDATENAME, "
    "FUPDATECOMMENTS, FUPDATESIZE, FUPDATEFILENAME, FUPDATECHECKED) VALUES (:FUPDATEID, "
    ":FUPDATETYPE, :FUPDATEDATE, :FUPDATENAME, :FUPDATECOMMENTS, 0, :FUPDATEFILENAME, "
    ":FUPDATECHECKED)";

// Strips spaces, tabs and line ends at both ends: "  a.zip\r\n" gives "a.zip", and a string of
// whitespace only gives an empty string.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A plain base name of a server file, or nothing.
std::optional<std::string> serverFileName(const std::string& name) {
    // Names holding either kind of slash are refused outright, so only a bare name can pass;
    // safeRelativeName settles the rest.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return std::nullopt;
    return safeRelativeName(name, false);
}

// A NULL column becomes an empty string instead of going through toText.
std::string valueText(const db::Value& v) {
    return v.isNull() ? std::string() : v.toText();
}

// Kinds 1 to 3 come from updateKindOf; 4 and any other number fall back to the info icon.
const char* iconOf(int kind) {
    switch (kind) {
        case 1:
            return "lastupdate_32.gif";
        case 2:
            return "appupdate_32.gif";
        case 3:
            return "pictures_32.gif";
        default:
            return "info_32.gif";
    }
}

// The page in the HTML frame, as cp1251 bytes.
std::string framedPage(const app::ProgramFolders& folders, const std::string& body) {
    // Used by both the offer list and the history page, so the two share one title and frame.
    return text::utf8ToCp1251Replacing(
        app::HtmlFrame::forFolder(folders).page(kListTitle, body, true));
}

}  // namespace

// Settings 23 to 29 are stored enciphered; one that cannot be read names itself.
class ServerSettings {
  public:
    // Keeps a reference to the database, so it must not outlive db.
    explicit ServerSettings(db::Database& db) : db_(db) {}
    std::string get(int id) {
        try {
            // Any failure is rethrown as one runtime_error naming the setting number and carrying
            // the original text, which transfer, fetchChecked and fetchRow catch and show.
            return app::readConst(db_, id, true);
        } catch (const std::exception& e) {
            throw std::runtime_error("Не удалось прочитать настройку " + std::to_string(id) + " (" +
                                     e.what() + ")");
        }
    }
    // Left default by the constructor; transfer and fetchChecked fill it from the ini file before
    // ftpOptions or httpTransfer read it.
    ProxySettings proxy;

  private:
    db::Database& db_;
};

// Transfer reports become the progress bar and "N из M" texts, then let the window breathe.
class UpdateRetrieval::ProgressRelay : public TransferProgress {
  public:
    // extra_ refers to the caller's pointer itself, so setting extraProgress later takes effect
    // without a new relay; a null pointer just skips the forwarding.
    ProgressRelay(RetrievalView& view, TransferProgress*& extra) : view_(view), extra_(extra) {}
    void transferred(uint64_t done, uint64_t total) override {
        // A total of 0 means the transfer did not know its size, so the size stored in max
        // beforehand is shown instead: with max 1000 a report of (500, 0) shows 500 of 1000.
        if (total == 0) total = max;
        view_.progress(done);
        view_.fileSize(app::formatFileSize(done) + " из " + app::formatFileSize(total));
        if (extra_) extra_->transferred(done, total);
        // Lets the view handle its events between reports, since the transfer blocks the caller.
        view_.pump();
    }
    uint64_t max = 0;

  private:
    RetrievalView& view_;
    TransferProgress*& extra_;
};

// Only queues the callback; nothing waits or fires until run is called.
void QueuedTimer::start(int ms, std::function<void()> fire) {
    queue_.emplace_back(ms, std::move(fire));
}

void QueuedTimer::run() {
    while (!queue_.empty()) {
        // The entry is moved out and erased before it fires, so a callback that calls start queues
        // behind the remaining entries and this loop still picks it up.
        auto [ms, fire] = std::move(queue_.front());
        queue_.erase(queue_.begin());
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Waits in slices of at most 20 ms until the delay ends; a set cancel flag only cuts the
        // wait short, the callback still fires. With ms 0 the deadline has already passed and it
        // fires at once.
        while (std::chrono::steady_clock::now() < until &&
               !(cancel_ && cancel_->load(std::memory_order_relaxed)))
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
        fire();
    }
}

// Maps the list's type text to the kinds used elsewhere in this file; any unknown or empty text
// becomes 4.
int updateKindOf(const std::string& t) {
    if (t == "Остатки") return 1;
    if (t == "Обновление программы") return 2;
    if (t == "Изображения") return 3;
    return 4;
}

UpdateRetrieval::UpdateRetrieval(db::Database& db, app::ProgramFolders folders, RetrievalView& view,
                                 IDialupManager& dialup, WizardTimer& timer,
                                 PackageInstallFn install)
    : db_(db),
      folders_(std::move(folders)),
      view_(view),
      dialup_(dialup),
      timer_(timer),
      install_(std::move(install)),
      progress_(std::make_unique<ProgressRelay>(view, extraProgress)) {
    // The handler captures this; the destructor clears it so no dial event reaches a destroyed
    // object.
    dialup_.setEventHandler([this](const DialEvent& e) { onDialEvent(e); });
}

UpdateRetrieval::~UpdateRetrieval() {
    dialup_.setEventHandler({});
}

void UpdateRetrieval::setPage(int page) {
    page_ = page;
    view_.showPage(page);
}

void UpdateRetrieval::line(const std::string& t) {
    view_.logLine(t);
    view_.resultLine(t);
}

void UpdateRetrieval::openConnectionPage() {
    const auto ini = folders_.ini();
    const std::string kind = app::readIni(ini, kConnection, kConnectionKind);
    // Only the exact text "dial up" selects dial-up; any other value means the local network.
    useDialup = kind == kDialUp;
    const std::string entry = app::readIni(ini, kConnection, kConnectionEntry);
    selectedEntry = -1;
    // If several entries share the saved name the last one wins; with none, selectedEntry stays -1
    // and next() reports that no connection is chosen.
    for (int i = 0; i < dialup_.entryCount(); ++i)
        if (dialup_.entryName(i) == entry) selectedEntry = i;
    view_.header("Укажите способ соединения с сервером обновлений и нажмите на кнопку [Далее]");
    setPage(kPageConnection);
    view_.nextButton(true, true);
    view_.closeEnabled(true);
}

void UpdateRetrieval::saveConnection() {
    app::IniFile ini(folders_.ini());
    ini.write(kConnection, kConnectionKind, useDialup ? kDialUp : kLocalNetwork);
    // An entry is written only for a valid index, so otherwise the previously saved entry name
    // stays in the file.
    if (selectedEntry >= 0 && selectedEntry < dialup_.entryCount())
        ini.write(kConnection, kConnectionEntry, dialup_.entryName(selectedEntry));
    ini.save();
}

void UpdateRetrieval::finish(bool ok) {
    // Every ending path calls this: it records the outcome and lets the user close the wizard
    // again.
    succeeded_ = ok;
    view_.busy(false);
    view_.closeEnabled(true);
}

void UpdateRetrieval::next() {
    succeeded_ = false;
    view_.header("Выполняется загрузка обновления ");
    setPage(kPageProgress);
    view_.nextButton(false, false);
    view_.closeEnabled(false);
    // On the local network the transfer runs at once, inside this call.
    if (!useDialup) return transfer();
    if (selectedEntry < 0 || selectedEntry >= dialup_.entryCount()) {
        // Without an entry there is nothing to dial: say so instead of waiting forever.
        view_.error("Не выбрано соединение удалённого доступа.");
        view_.header("Ошибка соединения!");
        setPage(kPageError);
        return finish(false);
    }
    // Reset before each connection attempt so onDialEvent's repeat filter does not swallow the
    // first state of a new dial.
    lastState_ = -2;
    if (dialup_.isConnected(selectedEntry)) {
        // A connection that was already up is used but not dialled, so transfer leaves it
        // connected afterwards.
        dialled_ = false;
        return transfer();
    }
    dialled_ = true;
    // The rest happens in onDialEvent as the dial-up manager reports states.
    dialup_.dial(selectedEntry);
}

void UpdateRetrieval::onDialEvent(const DialEvent& e) {
    // A failed dial sets lastState_ to -1, so after dialWaitMs onWaitTimer finds no connection and
    // shows the error page.
    if (e.error != 0) {
        view_.error("Ошибка загрузки обновления.\r\rОшибка " + std::to_string(e.error) + ". \r" +
                    e.errorText);
        lastState_ = -1;
        timer_.start(dialWaitMs, [this] { onWaitTimer(); });
        return;
    }
    // Repeated reports of the same state are neither logged nor acted on, so a connected state
    // starts the wait timer once per change.
    if (e.state == lastState_) return;
    view_.logLine("Соединение: " + dialup_.entryName(e.entry) + " -> " + dialStateText(e.state));
    lastState_ = e.state;
    if (e.state == kDialStateConnected) timer_.start(dialWaitMs, [this] { onWaitTimer(); });
}

void UpdateRetrieval::onWaitTimer() {
    // The state is checked again after the wait: still connected means transfer runs after a
    // further connectedPauseMs; any other state, or a failed dial, ends on the error page.
    if (lastState_ == kDialStateConnected) {
        timer_.start(connectedPauseMs, [this] { transfer(); });
        return;
    }
    view_.header("Ошибка соединения!");
    setPage(kPageError);
    finish(false);
}

TransferOptions UpdateRetrieval::transferOptions() const {
    // Every transfer shares the wizard's timeouts, cancel flag and progress relay.
    TransferOptions o;
    o.timeouts = timeouts;
    o.cancel = cancel;
    o.progress = progress_.get();
    return o;
}

FtpOptions UpdateRetrieval::ftpOptions(ServerSettings& s) const {
    FtpOptions o;
    // Assigning through the base reference copies only the shared transfer fields; settings 26 to
    // 28 then give host, user and password, and a proxy in use becomes the FTP gateway.
    static_cast<TransferOptions&>(o) = transferOptions();
    o.host = s.get(26);
    o.user = s.get(27);
    o.password = s.get(28);
    if (s.proxy.use) {
        o.gatewayHost = s.proxy.host;
        o.gatewayPort = s.proxy.port;
    }
    return o;
}

void UpdateRetrieval::transfer() {
    view_.busy(true);
    try {
        ServerSettings s(db_);
        s.proxy = ProxySettings::read(folders_.ini());
        // Setting 23 picks the protocol; only the exact texts UPD_FTP and UPD_HTTP start a
        // download, any other value ends on the result page quoting it.
        const std::string protocol = s.get(23);
        if (protocol == "UPD_FTP") {
            ftpFirstStep(s);
        } else if (protocol == "UPD_HTTP") {
            httpTransfer(s);
        } else {
            view_.header(kResultHeader);
            setPage(kPageResult);
            view_.resultLine("Ошибка загрузки обновления!");
            view_.resultLine("Загрузка обновлений с сервера отключена (настройка 23: \"" +
                             protocol + "\").");
            finish(false);
        }
    } catch (const std::exception& e) {
        // Any exception, such as an unreadable server setting or a failure inside the chosen path,
        // ends on the error page with its text.
        view_.error("Ошибка загрузки обновления.\r" + std::string(e.what()));
        view_.header("Ошибка обновления списка товаров!");
        setPage(kPageError);
        finish(false);
    }
    // Runs after both the normal and the exception path, and hangs up only a connection that
    // next() dialled itself and that is still up.
    if (useDialup && dialled_ && selectedEntry >= 0 && dialup_.isConnected(selectedEntry))
        dialup_.hangUp(selectedEntry);
    view_.busy(false);
}

void UpdateRetrieval::httpTransfer(ServerSettings& s) {
    const std::string url = s.get(24);
    HttpOptions o;
    static_cast<TransferOptions&>(o) = transferOptions();
    if (s.proxy.use) {
        o.proxyHost = s.proxy.host;
        o.proxyPort = s.proxy.port;
    }
    // With max 0 the progress shows the HTTP transfer's own total.
    progress_->max = 0;
    // The package always lands in the same file in the home folder; install deletes it afterwards
    // whatever the result.
    const fs::path package = folders_.home / "lastupdate.zip";
    const TransferResult r = httpGetToFile(url, package, o);
    if (!r.ok()) {
        view_.logLine(url + " -> " + r.detail);
        view_.error("Ошибка загрузки файла с сервера обновлений");
        view_.header("Ошибка обновления списка товаров!");
        setPage(kPageError);
        return finish(false);
    }
    view_.header("Выполняется установка обновления");
    setPage(kPageProgress);
    view_.nextButton(false, false);
    std::vector<std::string> files;
    // Unlike fetchRow, this path installs as kind 1 and writes no history row.
    finish(install(package, 1, files));
}

void UpdateRetrieval::ftpFirstStep(ServerSettings& s) {
    FtpOptions o = ftpOptions(s);
    std::string single;
    std::string errorText;
    // result picks the ending once the session is closed: List shows the offers, Package installs
    // the one file, None shows errorText on the result page.
    enum { None, List, Package } result = None;
    FtpSession session(o);
    view_.logLine("Соединение с сервером.");
    if (!session.login().ok()) {
        errorText = kCannotConnect;
    } else {
        view_.logLine("Открытие папки обновлений.");
        if (!session.changeFolder(kUpdateFolder).ok()) {
            errorText = kNoFolder;
        } else {
            view_.logLine("Поиск обновлений...");
            progress_->max = 0;
            // A list on the server wins; only when updates.xml cannot be fetched and the user did
            // not cancel is the single package named by setting 29 tried.
            if (session.retrieve("updates.xml", folders_.home / "updates.xml").ok()) {
                result = List;
            } else if (cancel && cancel->load()) {
                errorText = "Загрузка прервана пользователем.";
            } else {
                single = trim(s.get(29));
                result = Package;
                bool ok = false;
                const auto safe = serverFileName(single);
                view_.logLine("Загрузка файла обновления \"" + single + "\".");
                view_.fileName("Файл: " + single);
                if (!safe) {
                    view_.logLine(single + " -> Ошибка! Недопустимое имя файла");
                } else {
                    view_.logLine(single + " -> Получение размера файла.");
                    const int64_t size = session.size(*safe);
                    // A size of 0 or below counts as a missing file here, while fetchRow accepts
                    // 0; a known size then drives the progress bar through max.
                    if (size > 0) {
                        progress_->max = static_cast<uint64_t>(size);
                        view_.progressMax(static_cast<uint64_t>(size));
                        view_.fileSize("0 байт из " + app::formatFileSize(size));
                        view_.logLine(single +
                                      " -> Загрузка файла размером: " + app::formatFileSize(size));
                        ok = session.retrieve(*safe, folders_.home / *safe, size).ok();
                    }
                }
                // errorText is still empty on this path, so it ends up holding only this message.
                if (!ok) {
                    errorText += "На сервере обновлений не найден файл \"" + single + "\".";
                    // An invalid name was already logged above, so only a valid one logs the
                    // missing file.
                    if (safe) view_.logLine(single + " -> Ошибка! файл не найден!");
                    result = None;
                }
            }
        }
    }
    // The session is closed before the list is read or the package installed, so neither keeps the
    // connection open.
    session.quit();
    if (result == List) {
        readUpdateList();
        writeListPage();
        view_.offersChanged();
        view_.header("Выберите обновления и нажмите на кнопку [Далее]");
        setPage(kPageList);
        // Next is enabled only if readUpdateList left at least one offer checked.
        view_.nextButton(true, checked_ > 0);
        return finish(true);
    }
    if (result == Package) {
        view_.header("Выполняется установка обновления");
        setPage(kPageProgress);
        std::vector<std::string> files;
        // result stays Package only when ok, which needs a valid name, so the optional holds a
        // value here.
        const bool ok = install(folders_.home / *serverFileName(single), 1, files);
        view_.header(kResultHeader);
        setPage(kPageResult);
        return finish(ok);
    }
    view_.header(kResultHeader);
    setPage(kPageResult);
    view_.resultLine("Ошибка загрузки обновления!");
    view_.resultLine(errorText);
    finish(false);
}

void UpdateRetrieval::readUpdateList() {
    // A damaged list throws in load before the table is touched; otherwise the delete query runs,
    // one offer is added per element child of the list node, and everything is committed once at
    // the end.
    std::ifstream in(folders_.home / "updates.xml", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    UpdateDocument doc;
    doc.load(bytes.str());  // throws with the parser's text on a damaged list
    db::Transaction& tr = db_.defaultTransaction();
    db::Statement(db_, sql::qDeleteqINSALLED_UPDATE.select).execute();
    checked_ = 0;
    db::Statement find(db_, sql::qFindINSTALLED_UPDATE.select);
    db::Statement insert(db_, kInsertOffer);
    const pugi::xml_node list = doc.find("Список_обновлений");
    for (auto item = list.first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element) continue;
        UpdateOffer o;
        o.number = childText(item, "Номер");
        o.name = childText(item, "Наименование");
        o.date = childText(item, "Создано");
        o.kind = updateKindOf(childText(item, "Вид"));
        o.file = childText(item, "Файл");
        o.comments = childText(item, "Описание");
        find.setParam("FUPDATEID", o.number);
        find.execute();
        const bool installed = find.fetch();
        // Closing lets the same statement run again with the next number.
        find.close();
        // An update already found by its number is skipped, except kind 1, which is offered on
        // every list; an empty number is never treated as installed.
        if (installed && !o.number.empty() && o.kind != 1) continue;
        // Kinds 1 and 2 start checked, the others do not; checked_ counts them for the Next
        // button.
        o.checked = o.kind <= 2;
        insert.setParam("FUPDATEID", o.number);
        insert.setParam("FUPDATETYPE", o.kind);
        insert.setParam("FUPDATEDATE", o.date);
        insert.setParam("FUPDATENAME", o.name);
        insert.setParam("FUPDATECOMMENTS", o.comments);
        insert.setParam("FUPDATEFILENAME", o.file);
        insert.setParam("FUPDATECHECKED", o.checked ? 1 : 0);
        insert.execute();
        if (o.checked) ++checked_;
    }
    tr.commitRetaining();
}

std::vector<UpdateOffer> UpdateRetrieval::offers() const {
    std::vector<UpdateOffer> out;
    db::Statement st(db_, kOffers);
    st.execute();
    while (st.fetch()) {
        UpdateOffer o;
        o.fid = st.value("FID").toInt();
        o.number = valueText(st.value("FUPDATEID"));
        o.kind = static_cast<int>(st.value("FUPDATETYPE").toInt());
        o.date = valueText(st.value("FUPDATEDATE"));
        o.name = valueText(st.value("FUPDATENAME"));
        o.comments = valueText(st.value("FUPDATECOMMENTS"));
        o.file = valueText(st.value("FUPDATEFILENAME"));
        // Only the stored value 1 counts as checked.
        o.checked = st.value("FUPDATECHECKED").toInt() == 1;
        out.push_back(std::move(o));
    }
    return out;
}

std::string UpdateRetrieval::listPageBytes() const {
    const auto rows = offers();
    std::string body;
    // With no offers the body stays empty, but the framed page is still produced.
    if (!rows.empty()) {
        body =
            "<form name=\"form1\" method=\"post\" action=\"\"><table width=\"100%\" border=\"0\" "
            "cellspacing=\"3\" cellpadding=\"0\">\r\n";
        // Each offer gets its icon, name, date and comments, and a checkbox whose value is the
        // row's FID and whose state follows FUPDATECHECKED.
        for (const auto& r : rows) {
            body +=
                "<tr><td  >\r\n"
                "      <table width=\"100%\" height=\"30\" border=\"0\" cellpadding=\"0\" "
                "cellspacing=\"0\" >\r\n"
                "        <tr>\r\n"
                "          <td width=\"40\" rowspan=\"2\"><img src=\"" +
                std::string(iconOf(r.kind)) +
                "\" width=\"32\" height=\"32\"></td>\r\n"
                "          <td height=\"10\" class=\"update_title\"><strong>" +
                r.name + "</strong><span class=\"update_createdate\">&nbsp;&nbsp;" + r.date +
                "</span></td>\r\n"
                "          <td width=\"50\" rowspan=\"2\" class=\"update_loaded\"><div "
                "align=\"center\"><input type=\"checkbox\" name=\"checkbox\" value=\"" +
                std::to_string(r.fid) + "\"  OnClick=\"display\" " + (r.checked ? "checked" : "") +
                "></div></td>\r\n"
                "          <td width=\"5\" class=\"update_title\">&nbsp;</td>\r\n"
                "        </tr>\r\n"
                "        <tr>\r\n"
                "          <td class=\"update_text\">" +
                r.comments +
                "</td>\r\n"
                "          <td class=\"update_text\">&nbsp;</td>\r\n"
                "        </tr>\r\n"
                "      </table>\r\n"
                "</td></tr>\r\n"
                "<tr><td height=\"1\" background=\"h_separator.gif\"><img "
                "src=\"h_separator.gif\"></td></tr>\r\n";
        }
        body += "</table></form>";
    }
    return framedPage(folders_, body);
}

fs::path UpdateRetrieval::listPagePath() const {
    // writeHistoryPage writes to this same file, so the offer list and the history page replace
    // each other.
    return folders_.html() / "updatelist.htm";
}

void UpdateRetrieval::writeListPage() {
    ensureFolder(folders_.html());
    writeFileReplacing(listPagePath(), listPageBytes());
}

void UpdateRetrieval::setChecked(long long fid, bool checked) {
    db::Statement st(db_, sql::qUPDATECHECKED.select);
    st.setParam("FID", fid);
    st.setParam("FUPDATECHECKED", checked ? 1 : 0);
    st.execute();
    db_.defaultTransaction().commitRetaining();
    // The counter is rebuilt from the table after the commit instead of adjusted by one, so it
    // matches what offers() returns; the Next button follows it only while the list page is shown.
    checked_ = 0;
    for (const auto& o : offers())
        checked_ += o.checked ? 1 : 0;
    if (page_ == kPageList) view_.nextButton(true, checked_ > 0);
}

bool UpdateRetrieval::install(const fs::path& package, int kind, std::vector<std::string>& files) {
    const bool ok = install_(package, kind, true, files);
    // Whatever the installer did, its package is not kept.
    std::error_code ec;
    // The error_code overload keeps a missing package or a failed removal from throwing.
    fs::remove(package, ec);
    return ok;
}

bool UpdateRetrieval::fetchChecked() {
    succeeded_ = false;
    setPage(kPageProgress);
    view_.nextButton(false, false);
    view_.closeEnabled(false);
    view_.busy(true);
    bool all = true;
    try {
        ServerSettings s(db_);
        s.proxy = ProxySettings::read(folders_.ini());
        FtpSession session(ftpOptions(s));
        view_.logLine("Соединение с сервером обновлений.");
        if (!session.login().ok()) {
            line("Ошибка загрузки обновления.\r" + std::string(kCannotConnect));
            all = false;
        } else {
            view_.logLine("Открытие папки обновлений.");
            if (!session.changeFolder(kUpdateFolder).ok()) {
                line("Ошибка загрузки обновления.\r" + std::string(kNoFolder));
                all = false;
            } else {
                // The checked rows are collected before any download, since fetchRow deletes each
                // installed offer from the table as it goes.
                std::vector<UpdateOffer> rows;
                for (auto& o : offers())
                    if (o.checked) rows.push_back(std::move(o));
                for (const auto& row : rows) {
                    // Cancelling stops before the next row; rows already installed stay installed
                    // and the run counts as failed.
                    if (cancel && cancel->load()) {
                        all = false;
                        break;
                    }
                    // fetchRow comes first so every checked row is still tried after an earlier
                    // one failed.
                    all = fetchRow(session, row) && all;
                    // Clears the file display between rows so a failed row leaves no stale size
                    // behind.
                    view_.fileName("");
                    view_.fileSize("");
                    view_.progressMax(0);
                    view_.progress(0);
                }
            }
        }
        session.quit();
    } catch (const std::exception& e) {
        // An exception here, such as an unreadable setting, fails the whole run and is shown in
        // both the log and the result.
        line("Ошибка загрузки обновления.\r" + std::string(e.what()));
        all = false;
    }
    view_.header(kResultHeader);
    setPage(kPageResult);
    finish(all);
    return all;
}

bool UpdateRetrieval::fetchRow(FtpSession& session, const UpdateOffer& row) {
    const std::string& file = row.file;
    try {
        const auto safe = serverFileName(file);
        if (!safe) {
            line(file + " -> Ошибка! Недопустимое имя файла");
            return false;
        }
        // A transfer that broke closed the session: the next update gets a fresh one.
        if (!session.connected() &&
            !(session.login().ok() && session.changeFolder(kUpdateFolder).ok())) {
            line(file + " -> Ошибка! " + kCannotConnect);
            return false;
        }
        view_.logLine("Загрузка файла обновления \"" + file + "\".");
        view_.fileName("Файл: " + file);
        view_.logLine(file + " -> Получение размера файла.");
        const int64_t size = session.size(*safe);
        // Only a negative size means the file is missing; an empty file is still downloaded.
        if (size < 0) {
            line(file + " -> Ошибка определения размера файла! Файл не найден на сервере.");
            return false;
        }
        progress_->max = static_cast<uint64_t>(size);
        view_.progressMax(static_cast<uint64_t>(size));
        view_.fileSize("0 байт из " + app::formatFileSize(size));
        view_.logLine(file + " -> Загрузка файла размером: " + app::formatFileSize(size));
        // Program updates go to their own folder, created on demand; every other kind is saved in
        // the home folder.
        const fs::path folder = row.kind == 2 ? folders_.appUpdates() : folders_.home;
        if (row.kind == 2 && !ensureFolder(folder))
            throw std::runtime_error("не удалось создать папку " + folder.string());
        const TransferResult r = session.retrieve(*safe, folder / *safe, size);
        if (!r.ok()) {
            line(file + " -> Ошибка! файл не найден на сервере!");
            // A missing file is reported by the line above alone; other failures also log the
            // transfer's detail.
            if (r.status != TransferStatus::FileMissing) view_.logLine(file + " -> " + r.detail);
            return false;
        }
        std::vector<std::string> files;
        bool ok;
        if (row.kind == 2) {
            ok = install(folder / *safe, 2, files);
            if (ok) {
                view_.resultLine(std::string(72, '-'));
                view_.resultLine("Обновление \"" + file +
                                 "\" для программных модулей успешно загружено.");
                view_.resultLine("Для их установки перезапустите программу.");
            }
        } else {
            // For kinds other than 2 the progress bar is reset to a 0 to 100 scale before
            // installing.
            view_.progressMax(100);
            view_.progress(0);
            ok = install(folder / *safe, row.kind, files);
        }
        // Kind 1 updates are installed and dropped from the offers but leave no history row.
        if (ok && row.kind != 1) record(row, files);
        if (ok) dropOffer(row.fid);
        return ok;
    } catch (const std::exception& e) {
        line(file + " -> Ошибка! " + e.what());
        return false;
    }
}

void UpdateRetrieval::record(const UpdateOffer& row, const std::vector<std::string>& files) {
    db::Statement st(db_, sql::qInsertINSTALLED_UPDATE.select);
    st.setParam("FUPDATEID", row.number);
    st.setParam("FUPDATETYPE", row.kind);
    st.setParam("FUPDATEDATE", row.date);
    st.setParam("FUPDATENAME", row.name);
    st.setParam("FUPDATECOMMENTS", row.comments);
    st.setParam("FUPDATESIZE", 0);
    // Today's date fills FSETUPDATE, which moves the row from the offers to the history.
    st.setParam("FSETUPDATE", text::Date::today());
    // Only kind 4 keeps the installer's file list, each name followed by CR LF: {"a.txt", "b.txt"}
    // becomes "a.txt\r\nb.txt\r\n"; other kinds store NULL.
    if (row.kind == 4) {
        std::string data;
        for (const auto& f : files)
            data += f + "\r\n";
        st.setParam("FUPDATEDATA", data);
    } else {
        st.setParam("FUPDATEDATA", db::Value());
    }
    st.setParam("FUPDATEFILENAME", row.file);
    st.setParam("FUPDATECHECKED", 0);
    st.execute();
    db_.defaultTransaction().commitRetaining();
}

// An installed offer is done with: a second download of the same list does not repeat it.
void UpdateRetrieval::dropOffer(long long fid) {
    db::Statement drop(db_,
                       "DELETE FROM TINSTALLED_UPDATE WHERE FID = :FID AND FSETUPDATE IS NULL");
    drop.setParam("FID", fid);
    drop.execute();
    db_.defaultTransaction().commitRetaining();
}

// ---- history ------------------------------------------------------------------------------

std::vector<InstalledUpdate> installedUpdates(db::Database& db) {
    std::vector<InstalledUpdate> out;
    db::Statement st(db, kInstalled);
    st.execute();
    while (st.fetch()) {
        InstalledUpdate u;
        u.fid = st.value("FID").toInt();
        u.number = valueText(st.value("FUPDATEID"));
        u.kind = static_cast<int>(st.value("FUPDATETYPE").toInt());
        u.date = valueText(st.value("FUPDATEDATE"));
        u.name = valueText(st.value("FUPDATENAME"));
        u.comments = valueText(st.value("FUPDATECOMMENTS"));
        u.file = valueText(st.value("FUPDATEFILENAME"));
        u.setupDate = valueText(st.value("FSETUPDATE"));
        // Splits the stored list back into names, dropping a trailing CR and empty lines:
        // "a.txt\r\nb.txt\r\n" gives a.txt and b.txt, and NULL gives an empty list.
        std::istringstream data(valueText(st.value("FUPDATEDATA")));
        for (std::string l; std::getline(data, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (!l.empty()) u.files.push_back(l);
        }
        out.push_back(std::move(u));
    }
    return out;
}

std::string historyPageBytes(db::Database& db, const app::ProgramFolders& folders) {
    std::string body;
    const auto rows = installedUpdates(db);
    if (!rows.empty()) {
        body = "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">\r\n";
        // Each row links to its FID; the layout otherwise mirrors the offer list without the
        // checkbox.
        for (const auto& r : rows) {
            body +=
                "<tr><td>\r\n"
                "      <table width=\"100%\" height=\"30\" border=\"0\" cellpadding=\"0\" "
                "cellspacing=\"3\" >\r\n"
                "        <tr>\r\n"
                "          <td width=\"40\" rowspan=\"2\"><img src=\"" +
                std::string(iconOf(r.kind)) +
                "\" width=\"32\" height=\"32\"></td>\r\n"
                "          <td height=\"10\" class=\"update_title\"><strong>" +
                r.name + "</strong><span class=\"update_createdate\">&nbsp;&nbsp;" + r.date +
                "</span></td>\r\n"
                "          <td width=\"100\" rowspan=\"2\" class=\"update_loaded\"><div "
                "align=\"center\"><a href=\"" +
                std::to_string(r.fid) +
                "\">список файлов</a></div></td>\r\n"
                "          <td width=\"50\" class=\"update_title\">&nbsp;</td>\r\n"
                "        </tr>\r\n"
                "        <tr>\r\n"
                "          <td class=\"update_text\">" +
                r.comments +
                "</td>\r\n"
                "          <td class=\"update_text\">&nbsp;</td>\r\n"
                "        </tr>\r\n"
                "      </table>\r\n"
                "</td></tr>\r\n"
                "<tr><td height=\"1\" background=\"h_separator.gif\"><img "
                "src=\"h_separator.gif\"></td></tr>\r\n";
        }
        body += "</table>";
    }
    return framedPage(folders, body);
}

void writeHistoryPage(db::Database& db, const app::ProgramFolders& folders) {
    ensureFolder(folders.html());
    // Same file as listPagePath, so this replaces the offer list page.
    writeFileReplacing(folders.html() / "updatelist.htm", historyPageBytes(db, folders));
}

}  // namespace zentra::updates
