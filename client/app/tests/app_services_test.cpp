/*
 * Checks the client's shared services against plain values and against copies of template
 * databases. The plain checks cover file size and currency texts, the choice of a waiting
 * installer, the HTML page frame and the client profile read from the ini file. The database
 * checks cover TCONST settings read and written with and without enciphering, the depth-first
 * group walk, and the demo catalogue's stored export path and FTP recipient. Each database test
 * first copies a template into a temporary folder, so every case starts from the same rows and
 * never writes to the template itself.
 */
#include "app_services.h"

#include <gtest/gtest.h>

#include <fstream>

#include "crypt.h"
#include "database.h"
#include "ini_file.h"
#include "settings.h"
#include "statement.h"
#include "statements.h"
#include "support/test_support.h"
#include "text/cp1251.h"

using namespace zentra;
using namespace zentra::app;
namespace fs = std::filesystem;

// Neighbouring cases pin each unit edge. 1023 stays in bytes and 1024 is 1 Кб. Yet 1048576 is
// still 1024 Кб and 1048577 is the first 1 Мб, and Гб follows the same pattern. 1536 and 5767168
// show that a fraction is printed with one decimal and a comma.
TEST(AppServices, FileSizesAndCurrencies) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 байт"},        {1023, "1023 байт"},     {1024, "1 Кб"},
                 {1536, "1,5 Кб"},     {1048576, "1024 Кб"},    {1048577, "1 Мб"},
                 {5767168, "5,5 Мб"},  {1073741824, "1024 Мб"}, {1073741825, "1 Гб"}};
    for (const auto& c : cases) EXPECT_EQ(formatFileSize(c.bytes), c.text) << c.bytes;
    // Currency codes 0 to 2 have names; code 3 gives an empty name.
    EXPECT_EQ(currencyName(0), "у.е.");
    EXPECT_EQ(currencyName(1), "р.");
    EXPECT_EQ(currencyName(2), "$");
    EXPECT_EQ(currencyName(3), "");
}

// Each case makes a fresh program folder with the listed files in its updates folder. Only the
// installer of the version right after the running one is started: from 3.5 that is 3.6, not 3.7.
// The version is matched as text, so 3.70 is not 3.7. Among several matching names the first in
// sorted order wins. Case is ignored, and a leading dot or another extension does not match.
TEST(AppServices, WaitingInstallerOfTheNextVersion) {
    struct Case {
        const char* version;
        std::vector<std::string> files;
        const char* started;  // empty: nothing
    } cases[] = {
        {"3.99", {"zt-upd-4.0.exe"}, "zt-upd-4.0.exe"},
        {"3.5", {"zt-upd-3.6.exe"}, "zt-upd-3.6.exe"},
        {"3.5", {"zt-upd-3.7.exe"}, ""},
        {"3.5", {}, ""},
        {"3.6", {"zt-upd-3.70.exe"}, ""},                      // 3.7 is not 3.70
        {"3.6", {"zt-upd-3.70.exe", "zt-upd-3.7.exe"}, "zt-upd-3.7.exe"},
        {"3.6", {"zt-upd-3.7b.exe", "zt-upd-3.7a.exe"}, "zt-upd-3.7a.exe"},  // sorted, not by disk order
        {"3.6", {"ZT-UPD-3.7.EXE"}, "ZT-UPD-3.7.EXE"},
        {"3.6", {".zt-upd-3.7.exe", "zt-upd-3.7.txt"}, ""},
    };
    for (const auto& c : cases) {
        zentra::testing::TempDir dir;
        ProgramFolders folders{dir.path()};
        fs::create_directories(folders.appUpdates());
        for (const auto& f : c.files) std::ofstream(folders.appUpdates() / f) << "x";
        std::string started;
        std::vector<std::string> args;
        // The launcher only records the file and arguments and reports success, so the test starts
        // nothing. The function's result then follows whether a file was started.
        const bool result = checkAppUpdate(folders, c.version, "/opt/zentra/Zentra",
                                           [&](const fs::path& file, const std::vector<std::string>& a) {
                                               started = file.filename().string();
                                               args = a;
                                               return true;
                                           });
        EXPECT_EQ(started, c.started) << c.version;
        EXPECT_EQ(result, !started.empty()) << c.version;
        if (!started.empty()) {
            // The installer is given the program's own path, then the home folder.
            EXPECT_EQ(args, (std::vector<std::string>{"/opt/zentra/Zentra", folders.homeDir()}));
        }
    }
    // The minor part rises by one and rolls over after 99, as 3.99 to 4.0 above.
    EXPECT_EQ(nextVersion("1.0"), "1.1");
    EXPECT_EQ(nextVersion("9.99"), "10.0");
    EXPECT_EQ(programVersion(), "1.0");
}

// The frame uses CRLF line ends and links template.css from the Html folder by absolute path. It
// declares windows-1251 as the charset. With true as the third argument the page refers to
// updatelist.css instead.
TEST(AppServices, HtmlFrameLinksTheStyleSheetByPath) {
    ProgramFolders folders{"/opt/zentra"};
    const auto frame = HtmlFrame::forFolder(folders);
    EXPECT_EQ(
        frame.page("T", "B"),
        "<html>\r\n<head>\r\n<title>T</title>\r\n<link href=\"/opt/zentra/Html/template.css\" "
        "rel=\"stylesheet\" type=\"text/css\">\r\n<meta http-equiv=\"Content-Type\" "
        "content=\"text/html; "
        "charset=windows-1251\">\r\n</head>\r\n<body>\r\nB\r\n</body>\r\n</html>\r\n");
    EXPECT_NE(frame.page("T", "B", true).find("updatelist.css"), std::string::npos);
}

// Opens a fresh copy of the empty template for each test. rows counts the TCONST rows of one FID,
// so a test can tell whether a read inserted a row.
class SettingsDb : public ::testing::Test {
protected:
    void SetUp() override {
        db::ConnectParams p;
        p.database = zentra::testing::copyTemplateDatabase("empty", dir);
        database.open(p);
    }
    long long rows(int id) {
        db::Statement st(database, "SELECT COUNT(*) FROM TCONST WHERE FID = :ID");
        st.setParam("ID", id);
        return st.executeScalar().toInt();
    }
    zentra::testing::TempDir dir;
    db::Database database;
};

// A missing enciphered setting with the insert flag gets its default stored once. Later reads
// return what is stored, so a writeConst in between wins and the count stays at one.
TEST_F(SettingsDb, ReadConstInsertsOnceThenReadsTheStoredValue) {
    ASSERT_EQ(rows(500), 0);
    EXPECT_EQ(readConst(database, 500, true, "Каталог «А»", "Описание", true), "Каталог «А»");
    EXPECT_EQ(rows(500), 1);
    writeConst(database, 500, "Другое имя", true);
    EXPECT_EQ(readConst(database, 500, true, "Каталог «А»", "Описание", true), "Другое имя");
    EXPECT_EQ(rows(500), 1);
    // Stored enciphered, not as plain text.
    db::Statement raw(database, catalogue::sql::kReadConst);
    raw.setParam("pid", 500);
    const std::string stored = raw.executeScalar().toText();
    EXPECT_EQ(stored.find("Другое"), std::string::npos);
    EXPECT_EQ(text::cp1251ToUtf8(cryptText(stored, CryptKey::Catalogue, false)), "Другое имя");
}

TEST_F(SettingsDb, MissingSettingsReadAsDocumented) {
    // A missing plain setting without a default reads as empty and adds no row.
    EXPECT_EQ(readConst(database, 501, false), "");
    EXPECT_EQ(rows(501), 0);
    database.executeImmediate("DELETE FROM TCONST WHERE FID = 19");
    // An enciphered setting with no row and no insert is deciphered from nothing and throws the
    // invalid-format error rather than returning empty.
    try {
        readConst(database, 19, true);  // enciphered, missing, not inserted
        FAIL();
    } catch (const CryptError& e) {
        EXPECT_EQ(std::string(e.what()), kInvalidFormat);
    }
    // writeConst only updates, so an id with no row still has none afterwards.
    writeConst(database, 502, "x", false);  // no row: nothing happens
    EXPECT_EQ(rows(502), 0);
    // A plain value is stored and read back as written, comma included.
    writeConst(database, 6, "7,5", false);
    EXPECT_EQ(readConst(database, 6, false), "7,5");
    EXPECT_EQ(readSetting(database, 7), "1.0");
}

// Builds a small tree under group 10 and expects all its descendants as a comma list in
// depth-first order: 11, then its child 13 and grandchild 14, before the sibling 12. The start
// group is not listed, and a group without children gives an empty string.
TEST_F(SettingsDb, CollectSubdirectoriesWalksDepthFirst) {
    auto add = [&](int id, int parent) {
        db::Statement st(database, "INSERT INTO TDIRECTORIES (FID, FNAME, FPARENT) VALUES (:I, :N, :P)");
        st.setParam("I", id);
        st.setParam("N", "g" + std::to_string(id));
        st.setParam("P", parent);
        st.execute();
    };
    add(10, 0);
    add(11, 10);  // a
    add(12, 10);  // b
    add(13, 11);  // c under a
    add(14, 13);
    EXPECT_EQ(collectSubdirectories(database, 10), "11,13,14,12");
    EXPECT_EQ(collectSubdirectories(database, 12), "");
}

// A missing ini file gives an empty profile with zero discount. The discount text 7,5 reads as
// 7.5. A discount type outside the known ones reads back as 0.
TEST(AppServices, ClientProfileFromTheIniFile) {
    zentra::testing::TempDir dir;
    const auto ini = dir.path() / "Zentra.ini";
    const ClientProfile none = ClientProfile::fromIni(ini);
    EXPECT_EQ(none.clientId, "");
    EXPECT_EQ(none.discountType, 0);
    EXPECT_EQ(none.discount, 0);
    EXPECT_EQ(none.clientGroups, "");
    writeIni(ini, "Профиль клиента", "Код клиента", "К-17");
    writeIni(ini, "Профиль клиента", "Тип скидки", "1");
    writeIni(ini, "Профиль клиента", "Скидка", "7,5");
    writeIni(ini, "Профиль клиента", "Группы клиентов", "3,5");
    const ClientProfile p = ClientProfile::fromIni(ini);
    EXPECT_EQ(p.clientId, "К-17");
    EXPECT_EQ(p.discountType, 1);
    EXPECT_DOUBLE_EQ(p.discount, 7.5);
    EXPECT_EQ(p.clientGroups, "3,5");
    writeIni(ini, "Профиль клиента", "Тип скидки", "7");  // unknown types mean no discount
    EXPECT_EQ(ClientProfile::fromIni(ini).discountType, 0);
}

// Uses the demo template. The stored export path must be absolute, without backslashes, and end in
// price.txt. The FTP recipient row must decipher to a non-empty server, user and password, and the
// last fetch checks that there is only one such row.
TEST(DemoCatalogue, ExportPathAndFtpRecipientAreUsable) {
    zentra::testing::TempDir dir;
    db::Database database;
    db::ConnectParams p;
    p.database = zentra::testing::copyTemplateDatabase("demo", dir);
    database.open(p);
    // The price export file is a path of this system, not a drive letter.
    const std::string exportPath = text::cp1251ToUtf8(readConst(database, -9991, true));
    EXPECT_EQ(exportPath.find('\\'), std::string::npos) << exportPath;
    EXPECT_TRUE(std::filesystem::path(exportPath).is_absolute()) << exportPath;
    EXPECT_EQ(std::filesystem::path(exportPath).filename(), "price.txt");
    // The FTP recipient names a server, a user and a password.
    db::Statement st(database,
                     "SELECT F_FTP, F_FTP_USER, F_FTP_PASS FROM TORDERRECIP WHERE F_RECIPMODE = 1");
    st.execute();
    ASSERT_TRUE(st.fetch());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(cryptText(st.value(i).toText(), CryptKey::Catalogue, false).empty()) << i;
    }
    EXPECT_FALSE(st.fetch());
}
