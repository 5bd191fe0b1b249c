// The update wizard's core against loopback servers, a real catalogue and the real installer:
// offers from "updates.xml", the list page's bytes, downloads with their records, the single
// package, HTTP, the proxy, dial-up sequences and broken settings.
#include "retrieval.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "crypt.h"
#include "dialup.h"
#include "ini_file.h"
#include "install_fixture.h"
#include "loopback_servers.h"
#include "text/cp1251.h"

using namespace zentra;
using namespace zentra::updates;
using namespace zentra::updates::testing;
namespace fs = std::filesystem;

namespace {

// Records everything the wizard reports, so tests can assert on it; the next and close buttons
// keep only their last state.
class WizardView : public RetrievalView {
  public:
    std::vector<std::string> log, results, headers, errors;
    std::vector<int> pages;
    bool nextVisible = false, nextEnabled = false, closeOn = false;
    void logLine(const std::string& l) override { log.push_back(l); }
    void resultLine(const std::string& l) override { results.push_back(l); }
    void header(const std::string& t) override { headers.push_back(t); }
    void error(const std::string& t) override { errors.push_back(t); }
    void showPage(int p) override { pages.push_back(p); }
    // The comma operator sets both fields in one statement.
    void nextButton(bool v, bool e) override { nextVisible = v, nextEnabled = e; }
    void closeEnabled(bool e) override { closeOn = e; }
    bool logged(const std::string& l) const {
        return std::find(log.begin(), log.end(), l) != log.end();
    }
    bool resulted(const std::string& l) const {
        return std::find(results.begin(), results.end(), l) != results.end();
    }
};

// One group and one product coded `code`, priced "10,5"; kind 1 unless `type` is given.
std::string validPackageXml(const std::string& code, const std::string& type = "1") {
    return updateXml("<Update>" + group("Группа " + code) + product(code, "Товар " + code, "10,5") +
                         kClose + "</Update>",
                     "да", type);
}

struct Item {
    std::string number, name, kind, file;
};

// Builds the server's updates.xml in UTF-8; each description is "Описание " plus the name, which
// the byte-exact page test expects.
std::string updatesXml(const std::vector<Item>& items) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Обновления><Список_обновлений>";
    for (const auto& i : items)
        x += "<Обновление><Номер>" + i.number + "</Номер><Наименование>" + i.name +
             "</Наименование><Создано>01.12.2026</Создано><Вид>" + i.kind + "</Вид><Файл>" +
             i.file + "</Файл><Описание>Описание " + i.name + "</Описание></Обновление>";
    return x + "</Список_обновлений></Обновления>";
}

// Every test gets a fresh catalogue, its own servers, no dial-up and a queued timer whose steps
// run only when run() is called.
class Retrieval : public ::testing::Test {
  protected:
    InstallFixture f;
    // Declared after f, so it is built from an existing temporary folder; members are initialised
    // in declaration order.
    zentra::testing::LoopbackServers servers{f.dir.path()};
    WizardView view;
    // Declared before wizard, so the wizard, which holds a reference to it, is destroyed first;
    // DialUpSequences replaces it and then calls make() again.
    std::unique_ptr<IDialupManager> dialup = makeNoDialup();
    QueuedTimer timer;
    std::unique_ptr<UpdateRetrieval> wizard;

    void SetUp() override {
        // 23 selects the transport, 26 is the FTP host, 28 is the password the refused log-in case
        // changes, and an empty 29 sends the wizard to the list.
        setSetting(23, "UPD_FTP");
        setSetting(26, servers.ftpHost());
        setSetting(27, "zentra");
        setSetting(28, "secret");
        setSetting(29, "");
        make();
    }
    void make() {
        // The install callback creates a PackageInstaller for each package and returns its
        // unpacked files, which kind 4 records.
        wizard = std::make_unique<UpdateRetrieval>(
            f.database, f.folders, view, *dialup, timer,
            [this](const fs::path& p, int kind, bool del, std::vector<std::string>& files) {
                PackageInstaller installer(f.database, f.folders, view);
                installer.packagePath = p.string();
                const bool ok = installer.install(kind, del);
                files = installer.unpackedFiles();
                return ok;
            });
        // Short timeouts and 10 ms waits keep the failing cases quick.
        wizard->timeouts = {5, 5};
        wizard->dialWaitMs = 10;
        wizard->connectedPauseMs = 10;
    }
    // Values are stored the way the wizard reads them, as cp1251 enciphered with the catalogue
    // key; MATCHING (FID) makes repeated calls overwrite, and commitRetaining makes the change
    // visible to the wizard.
    void setSetting(int id, const std::string& value) {
        db::Statement st(f.database,
                         "UPDATE OR INSERT INTO TCONST (FID, FNAME, FVALUE) VALUES (:ID, 'test', "
                         ":V) MATCHING (FID)");
        st.setParam("ID", id);
        st.setParam("V", app::cryptText(text::utf8ToCp1251(value), app::CryptKey::Catalogue, true));
        st.execute();
        f.database.defaultTransaction().commitRetaining();
    }
    void dropSetting(int id) {
        db::Statement st(f.database, "DELETE FROM TCONST WHERE FID = :ID");
        st.setParam("ID", id);
        st.execute();
        f.database.defaultTransaction().commitRetaining();
    }
    void putPackage(const std::string& name, const std::vector<PackageFile>& files) {
        // Writes a package straight into the folder the FTP server serves.
        writePackage(files, servers.updates / name, false, true);
    }
    // next starts the connection and timer.run drains every queued step, so the whole retrieval
    // ends before the caller asserts.
    void check() {
        wizard->openConnectionPage();
        wizard->next();
        timer.run();
    }
};

}  // namespace

// Kinds 1 and 2 are offered checked, 3 and 4 unchecked; the page is written in cp1251 and a
// box moves the count and the next button.
TEST_F(Retrieval, ListBecomesOffersAndTheListPage) {
    // In order these are kinds 1 to 4, as the loop below checks.
    servers.put("updates.xml", updatesXml({{"11", "Остатки", "Остатки", "a.zip"},
                                           {"12", "Программа", "Обновление программы", "b.zip"},
                                           {"13", "Картинки", "Изображения", "c.zip"},
                                           {"14", "Прочее", "Новости", "d.zip"}}));
    check();
    // On failure, shows the last result line.
    ASSERT_EQ(wizard->page(), kPageList) << (view.results.empty() ? "" : view.results.back());
    EXPECT_TRUE(wizard->succeeded());
    const auto offers = wizard->offers();
    ASSERT_EQ(offers.size(), 4u);
    const int kinds[] = {1, 2, 3, 4};
    const bool checked[] = {true, true, false, false};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(offers[i].kind, kinds[i]);
        EXPECT_EQ(offers[i].checked, checked[i]);
    }
    EXPECT_EQ(wizard->checkedCount(), 2);
    EXPECT_TRUE(view.nextVisible && view.nextEnabled);
    for (const char* l :
         {"Соединение с сервером.", "Открытие папки обновлений.", "Поиск обновлений..."})
        EXPECT_TRUE(view.logged(l)) << l;

    const std::string page = readFile(f.folders.html() / "updatelist.htm");
    EXPECT_EQ(page, wizard->listPageBytes());
    // The first offer is kind 1 and is therefore checked; the double space before OnClick belongs
    // to the expected bytes.
    const std::string box = "<input type=\"checkbox\" name=\"checkbox\" value=\"" +
                            std::to_string(offers[0].fid) + "\"  OnClick=\"display\" checked>";
    EXPECT_NE(page.find(box), std::string::npos);
    EXPECT_NE(page.find(text::utf8ToCp1251("<strong>Картинки</strong>")), std::string::npos);
    EXPECT_NE(page.find("pictures_32.gif"), std::string::npos);

    // Unchecking both checked offers leaves none, so Next is disabled; checking the kind-4 offer
    // enables it again.
    wizard->setChecked(offers[0].fid, false);
    wizard->setChecked(offers[1].fid, false);
    EXPECT_EQ(wizard->checkedCount(), 0);
    EXPECT_FALSE(view.nextEnabled);
    wizard->setChecked(offers[3].fid, true);
    EXPECT_EQ(wizard->checkedCount(), 1);
    EXPECT_TRUE(view.nextEnabled);
}

// The whole page of one offer, byte for byte.
TEST_F(Retrieval, ListPageBytesOfOneOffer) {
    // A lone kind-3 offer: unchecked, so no "checked" attribute, and the pictures icon.
    servers.put("updates.xml", updatesXml({{"7", "Фото", "Изображения", "p.zip"}}));
    check();
    const auto offers = wizard->offers();
    ASSERT_EQ(offers.size(), 1u);
    const std::string fid = std::to_string(offers[0].fid);
    const std::string body =
        "<form name=\"form1\" method=\"post\" action=\"\"><table width=\"100%\" border=\"0\" "
        "cellspacing=\"3\" cellpadding=\"0\">\r\n"
        "<tr><td  >\r\n"
        "      <table width=\"100%\" height=\"30\" border=\"0\" cellpadding=\"0\" "
        "cellspacing=\"0\" "
        ">\r\n"
        "        <tr>\r\n"
        "          <td width=\"40\" rowspan=\"2\"><img src=\"pictures_32.gif\" width=\"32\" "
        "height=\"32\"></td>\r\n"
        "          <td height=\"10\" class=\"update_title\"><strong>Фото</strong><span "
        "class=\"update_createdate\">&nbsp;&nbsp;01.12.2026</span></td>\r\n"
        "          <td width=\"50\" rowspan=\"2\" class=\"update_loaded\"><div "
        "align=\"center\"><input type=\"checkbox\" name=\"checkbox\" value=\"" +
        fid +
        "\"  OnClick=\"display\" ></div></td>\r\n"
        "          <td width=\"5\" class=\"update_title\">&nbsp;</td>\r\n"
        "        </tr>\r\n"
        "        <tr>\r\n"
        "          <td class=\"update_text\">Описание Фото</td>\r\n"
        "          <td class=\"update_text\">&nbsp;</td>\r\n"
        "        </tr>\r\n"
        "      </table>\r\n"
        "</td></tr>\r\n"
        "<tr><td height=\"1\" background=\"h_separator.gif\"><img "
        "src=\"h_separator.gif\"></td></tr>\r\n"
        "</table></form>";
    // The whole frame page, converted to cp1251 as it is written.
    const std::string expected = text::utf8ToCp1251(
        app::HtmlFrame::forFolder(f.folders).page("Установленные обновления", body, true));
    EXPECT_EQ(readFile(f.folders.html() / "updatelist.htm"), expected);
}

// Only successful installs of kinds 2 to 4 are recorded; failures are offered again, an
// installed update is not, and kind 1 always is.
TEST_F(Retrieval, FetchRecordsOnlySuccessfulInstalls) {
    putPackage("stock.zip", {{"update.xml", validPackageXml("S1"), true}});
    putPackage("app.zip", {{"update.xml", validPackageXml("A1", "2"), true}});
    // Plain text, so its install fails.
    servers.put("corrupt.zip", "this is not a zip archive");
    servers.put("updates.xml", updatesXml({{"21", "Остатки", "Остатки", "stock.zip"},
                                           {"22", "Программа", "Обновление программы", "app.zip"},
                                           {"23", "Битый", "Изображения", "corrupt.zip"},
                                           {"24", "Нет файла", "Прочее", "missing.zip"},
                                           {"25", "Чужой путь", "Прочее", "../x.zip"}}));
    // x.zip sits just above the updates folder, where "../x.zip" would lead; the FTP log below
    // shows that it was never requested.
    fs::create_directories(servers.root / "zentra");
    std::ofstream(servers.root / "zentra" / "x.zip") << "outside";
    check();
    ASSERT_EQ(wizard->page(), kPageList);
    // Check every offer, so that kinds 3 and 4 are fetched as well.
    for (const auto& o : wizard->offers())
        if (!o.checked) wizard->setChecked(o.fid, true);
    // false because some fetches failed, although two packages installed.
    EXPECT_FALSE(wizard->fetchChecked());
    EXPECT_EQ(wizard->page(), kPageResult);
    EXPECT_TRUE(view.closeOn);
    EXPECT_TRUE(
        view.resulted("missing.zip -> Ошибка определения размера файла! Файл не найден на "
                      "сервере."));
    EXPECT_TRUE(view.resulted("../x.zip -> Ошибка! Недопустимое имя файла"));
    EXPECT_TRUE(view.resulted("Обновление \"app.zip\" для программных модулей успешно загружено."));
    EXPECT_EQ(servers.log("ftp.log").find("RETR ../x.zip"), std::string::npos);
    EXPECT_FALSE(fs::exists(f.folders.home / "x.zip"));
    EXPECT_FALSE(fs::exists(f.folders.home.parent_path() / "x.zip"));
    // Both valid packages (kinds 1 and 2) reached the catalogue.
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FNUMBER IN ('S1', 'A1')"), "2");

    // Only 22 is recorded: 21 is kind 1, and 23 to 25 failed.
    const auto installed = installedUpdates(f.database);
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].number, "22");
    EXPECT_EQ(installed[0].kind, 2);
    // No package is left behind, installed or not.
    for (const char* name : {"stock.zip", "corrupt.zip", "missing.zip"})
        EXPECT_FALSE(fs::exists(f.folders.home / name)) << name;
    EXPECT_FALSE(fs::exists(f.folders.appUpdates() / "app.zip"));

    // The next list: everything but the installed program update.
    check();
    std::vector<std::string> numbers;
    for (const auto& o : wizard->offers())
        numbers.push_back(o.number);
    EXPECT_EQ(numbers, (std::vector<std::string>{"21", "23", "24", "25"}));

    // The history page links the recorded update's fid to its file list.
    writeHistoryPage(f.database, f.folders);
    const std::string history = readFile(f.folders.html() / "updatelist.htm");
    EXPECT_NE(history.find("<a href=\"" + std::to_string(installed[0].fid) + "\">" +
                           text::utf8ToCp1251("список файлов") + "</a>"),
              std::string::npos);
}

TEST_F(Retrieval, KindFourRecordsItsUnpackedFiles) {
    const std::string files =
        "<Files><F><FileName>readme.txt</FileName><DestinationDir>Документы</DestinationDir></F>"
        "</Files>";
    putPackage("docs.zip", {{"update.xml", updateXml(files, "нет", "4"), true},
                            {"readme.txt", "прочти", true}});
    servers.put("updates.xml", updatesXml({{"31", "Документы", "Прочее", "docs.zip"}}));
    check();
    wizard->setChecked(wizard->offers().at(0).fid, true);
    EXPECT_TRUE(wizard->fetchChecked());
    const auto installed = installedUpdates(f.database);
    ASSERT_EQ(installed.size(), 1u);
    // The recorded path joins DestinationDir and the file name with a backslash.
    EXPECT_EQ(installed[0].files, (std::vector<std::string>{"Документы\\readme.txt"}));
    // 31 is now recorded, so the list offers nothing.
    EXPECT_TRUE(wizard->offers().empty());
}

// Without a list, setting 29 names the one package; a name with a path is refused unfetched.
TEST_F(Retrieval, SinglePackageOfSetting29) {
    putPackage("one.zip", {{"update.xml", validPackageXml("P1"), true}});
    // The spaces are trimmed: the log shows plain "one.zip".
    setSetting(29, "  one.zip ");
    check();
    EXPECT_EQ(wizard->page(), kPageResult);
    EXPECT_TRUE(wizard->succeeded()) << (view.results.empty() ? "" : view.results.back());
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FNUMBER = 'P1'"), "1");
    EXPECT_TRUE(view.logged("one.zip -> Получение размера файла."));
    EXPECT_FALSE(fs::exists(f.folders.home / "one.zip"));

    struct Case {
        const char* setting;
        const char* line;
    } cases[] = {
        {"../one.zip", "../one.zip -> Ошибка! Недопустимое имя файла"},
        {"none.zip", "none.zip -> Ошибка! файл не найден!"},
    };
    for (const auto& c : cases) {
        setSetting(29, c.setting);
        // A fresh view per case, so assertions see only this run.
        view = WizardView();
        check();
        EXPECT_FALSE(wizard->succeeded()) << c.setting;
        EXPECT_TRUE(view.logged(c.line)) << c.setting;
        EXPECT_TRUE(view.resulted("Ошибка загрузки обновления!"));
        EXPECT_TRUE(view.resulted(std::string("На сервере обновлений не найден файл \"") +
                                  c.setting + "\"."));
    }
    // No name containing "../" ever reached the FTP server.
    EXPECT_EQ(servers.log("ftp.log").find("../"), std::string::npos);
}

// Refused log-in, a missing folder, a silent server and a setting that cannot be read.
TEST_F(Retrieval, ConnectionFailuresEndOnTheirTexts) {
    struct Case {
        int setting;
        std::string value;
        std::string result;
    } cases[] = {
        {28, "wrong", "Невозможно соедениться с серером обновлений."},
        {26, "127.0.0.1:" + std::to_string(servers.silentPort),
         "Невозможно соедениться с серером обновлений."},
    };
    for (const auto& c : cases) {
        setSetting(c.setting, c.value);
        view = WizardView();
        wizard->timeouts = {2, 2};
        check();
        EXPECT_EQ(wizard->page(), kPageResult);
        EXPECT_TRUE(view.resulted(c.result)) << c.value;
        EXPECT_TRUE(view.closeOn);
    }
    // With valid settings restored, removing the updates folder leaves only the missing-folder
    // failure.
    setSetting(26, servers.ftpHost());
    setSetting(28, "secret");
    fs::remove_all(servers.updates);
    view = WizardView();
    check();
    EXPECT_TRUE(view.resulted("На сервере обновлений не найдена папка \"updates\"."));

    // An unreadable setting ends on the error page, which names the setting.
    dropSetting(27);
    view = WizardView();
    check();
    EXPECT_EQ(wizard->page(), kPageError);
    ASSERT_FALSE(view.errors.empty());
    EXPECT_NE(view.errors.back().find("настройку 27"), std::string::npos) << view.errors.back();
    EXPECT_TRUE(view.closeOn);
}

// HTTP: 200 installs, 404 fails with its text and installs nothing; the proxy of the ini file
// carries the request.
TEST_F(Retrieval, HttpPackage) {
    putPackage("web.zip", {{"update.xml", validPackageXml("W1"), true}});
    setSetting(23, "UPD_HTTP");
    const std::string base = "http://127.0.0.1:" + std::to_string(servers.httpPort);
    // For UPD_HTTP, setting 24 holds the full package URL; none.zip answers 404.
    setSetting(24, base + "/zentra/updates/none.zip");
    check();
    EXPECT_EQ(wizard->page(), kPageError);
    ASSERT_FALSE(view.errors.empty());
    EXPECT_EQ(view.errors.back(), "Ошибка загрузки файла с сервера обновлений");
    EXPECT_EQ(view.headers.back(), "Ошибка обновления списка товаров!");
    // The failed download leaves no lastupdate.zip behind.
    EXPECT_FALSE(fs::exists(f.folders.home / "lastupdate.zip"));

    setSetting(24, base + "/zentra/updates/web.zip");
    const auto ini = f.folders.ini();
    // The proxy comes from the ini file, not from the catalogue settings.
    app::writeIni(ini, "Прокси-сервер", "Использовать прокси-сервер", "Да");
    app::writeIni(ini, "Прокси-сервер", "Host", "127.0.0.1");
    app::writeIni(ini, "Прокси-сервер", "Порт", std::to_string(servers.proxyPort));
    view = WizardView();
    check();
    EXPECT_TRUE(wizard->succeeded());
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FNUMBER = 'W1'"), "1");
    // The proxy log shows the absolute URL, so the request went through the proxy.
    EXPECT_NE(servers.log("proxy.log").find("GET " + base + "/zentra/updates/web.zip"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(f.folders.home / "lastupdate.zip"));
}

// Dial-up: a dialled entry is hung up afterwards, a connected one is neither dialled nor hung
// up, an error or a missing entry ends on the error page.
TEST_F(Retrieval, DialUpSequences) {
    servers.put("updates.xml", updatesXml({{"41", "Остатки", "Остатки", "a.zip"}}));
    const fs::path script = f.dir.path() / "dial.json";
    // Three scripted entries: one dials, one is already connected and one fails with error 691.
    std::ofstream(script) << R"({"entries": [
        {"name": "Модем", "dial": [0, 1, 1, 8192]},
        {"name": "Сеть", "connected": true},
        {"name": "Плохой", "dial": [1, {"error": 691, "text": "Доступ запрещён"}]}],
        "log": "dial.log"})";
    // The wizard is rebuilt so that it holds the new manager.
    dialup = loadScriptedDialup(script);
    make();
    struct Case {
        const char* entry;
        int page;
        const char* dialLog;
    } cases[] = {
        {"Модем", kPageList, "dial Модем\nhangup Модем\n"},
        {"Сеть", kPageList, ""},
        {"Плохой", kPageError, "dial Плохой\n"},
        {"", kPageError, ""},
    };
    for (const auto& c : cases) {
        fs::remove(f.dir.path() / "dial.log");
        app::writeIni(f.folders.ini(), "Соединение", "Способ соединения", "dial up");
        app::writeIni(f.folders.ini(), "Соединение", "Наименоание Dial up соединения", c.entry);
        view = WizardView();
        check();
        EXPECT_EQ(wizard->page(), c.page) << c.entry;
        EXPECT_EQ(readFile(f.dir.path() / "dial.log"), c.dialLog) << c.entry;
        EXPECT_TRUE(view.closeOn) << c.entry;
    }
    // The log of the first entry: each state once, in order.
    fs::remove(f.dir.path() / "dial.log");
    app::writeIni(f.folders.ini(), "Соединение", "Наименоание Dial up соединения", "Модем");
    view = WizardView();
    check();
    // The first three log lines are the dial states.
    const std::vector<std::string> states(view.log.begin(), view.log.begin() + 3);
    EXPECT_EQ(states, (std::vector<std::string>{"Соединение: Модем -> Открытие порта",
                                                "Соединение: Модем -> Порт открыт",
                                                "Соединение: Модем -> Подключено"}));
    app::writeIni(f.folders.ini(), "Соединение", "Наименоание Dial up соединения", "Плохой");
    view = WizardView();
    check();
    EXPECT_EQ(view.headers.back(), "Ошибка соединения!");
    // The error text joins its parts with "\r".
    EXPECT_EQ(view.errors.back(), "Ошибка загрузки обновления.\r\rОшибка 691. \rДоступ запрещён");
    // The connection page writes back what was chosen.
    wizard->openConnectionPage();
    // Reading the ini back finds dial-up on and "Плохой", index 2 in the script's entries.
    EXPECT_TRUE(wizard->useDialup);
    EXPECT_EQ(wizard->selectedEntry, 2);
    wizard->useDialup = false;
    wizard->selectedEntry = 0;
    // Writes "локальная сеть" as the method and the name of entry 0, "Модем".
    wizard->saveConnection();
    EXPECT_EQ(app::readIni(f.folders.ini(), "Соединение", "Способ соединения"), "локальная сеть");
    EXPECT_EQ(app::readIni(f.folders.ini(), "Соединение", "Наименоание Dial up соединения"),
              "Модем");
}
