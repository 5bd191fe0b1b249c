// zentra-update check/select/fetch/history as a user runs them: exit codes, output, a second
// check, a silent server with --timeout, and SIGINT in the middle of a download.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <array>
#include <chrono>
#include <fstream>
#include <thread>

#include "crypt.h"
#include "database.h"
#include "loopback_servers.h"
#include "package_writer.h"
#include "statement.h"
#include "support/test_support.h"
#include "text/cp1251.h"

using namespace zentra;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes into one string.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The offer number printed before `name` ("FID<TAB>mark<TAB>name").
std::string fidOf(const std::string& out, const std::string& name) {
    // at - 2 steps back over the mark and its tab, so the search for the line start begins before
    // the mark. Example: for "7\t0\tName" the tab before Name is at 3, no newline is found, begin
    // is 0 and "7" is returned. A name that is absent yields "0".
    const auto at = out.find("\t" + name);
    if (at == std::string::npos || at < 2) return "0";
    const auto lineStart = out.rfind('\n', at - 2);
    const auto begin = lineStart == std::string::npos ? 0 : lineStart + 1;
    return out.substr(begin, out.find('\t', begin) - begin);
}

// Each test gets its own temporary directory, holding a home folder with a copied database, plus
// loopback servers that the tool under test is configured to reach.
class UpdateTool : public ::testing::Test {
  protected:
    zentra::testing::TempDir dir;
    fs::path home = dir.path() / "home";
    std::unique_ptr<zentra::testing::LoopbackServers> servers;

    // throttle is handed to the loopback servers, and the interrupt test uses it so a download is
    // still running when SIGINT arrives. The settings written here include the FTP host taken from
    // the loopback servers.
    void start(int throttle = 0) {
        fs::create_directories(home);
        zentra::testing::copyTemplateDatabase("empty", dir, "home/Zentra.fdb");
        servers = std::make_unique<zentra::testing::LoopbackServers>(dir.path(), throttle);
        settings(
            {{23, "UPD_FTP"}, {26, servers->ftpHost()}, {27, "zentra"}, {28, "secret"}, {29, ""}});
    }
    // Writes enciphered settings; the database is closed again before the tool runs.
    void settings(const std::vector<std::pair<int, std::string>>& values) {
        db::Database database;
        db::ConnectParams p;
        p.database = (home / "Zentra.fdb").string();
        database.open(p);
        for (const auto& [id, value] : values) {
            // UPDATE OR INSERT ... MATCHING (FID) lets a later call overwrite one setting without
            // adding a row, as the silent-server test does.
            db::Statement st(database,
                             "UPDATE OR INSERT INTO TCONST (FID, FNAME, FVALUE) VALUES (:ID, "
                             "'test', :V) MATCHING (FID)");
            st.setParam("ID", id);
            // Values are converted to CP1251 and then enciphered with the catalogue key before
            // being stored.
            st.setParam("V",
                        app::cryptText(text::utf8ToCp1251(value), app::CryptKey::Catalogue, true));
            st.execute();
        }
        database.defaultTransaction().commit();
    }
    void package(const std::string& name, const std::string& code) {
        // Builds a minimal update.xml with header fields, a group, one product with the given code
        // and a group-closing element. It is stored as the only member of the named archive in the
        // servers' updates folder.
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data><CreateDate>05.12.2026</"
            "CreateDate><UpdateVer>3</UpdateVer><UpdateGUID>G</UpdateGUID><UpdateName>T</"
            "UpdateName><UpdateType>1</UpdateType><ModifyPrice>да</ModifyPrice><Update><G "
            "IsDir=\"yes\"><Name>Г</Name><BegDate>01.01.2026</BegDate><Order>0</Order></"
            "G><P><Code>" +
            code + "</Code><Name>Т</Name><Price>1</Price></P><G IsDir=\"yes\" RetDirLevel=\"1\"/>" +
            "</Update></Data>";
        updates::writePackage({{"update.xml", xml, true}}, servers->updates / name, false, true);
    }
    void list(const std::vector<std::array<std::string, 3>>& items) {
        // Each item is {number, kind, file}. The offer's display name becomes "Обновление " plus
        // its number, which is what fidOf and the assertions search for.
        std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<L><Список_обновлений>";
        for (const auto& i : items)
            x += "<U><Номер>" + i[0] + "</Номер><Наименование>Обновление " + i[0] +
                 "</Наименование><Создано>01.12.2026</Создано><Вид>" + i[1] + "</Вид><Файл>" +
                 i[2] + "</Файл></U>";
        servers->put("updates.xml", x + "</Список_обновлений></L>");
    }

    // Runs the tool; `out` receives its standard output. With `interruptWhen`, SIGINT is sent
    // once the output holds that text.
    int run(std::vector<std::string> args, std::string* out = nullptr,
            const std::string& interruptWhen = {}) {
        const fs::path outFile = dir.path() / "out.txt";
        // The tool path goes first as argv[0], and --home is appended so every run uses the
        // fixture's home folder.
        args.insert(args.begin(), (zentra::testing::buildDir() / "bin" / "zentra-update").string());
        args.push_back("--home");
        args.push_back(home.string());
        const pid_t pid = fork();
        // In the child, standard output goes to out.txt and standard error is left as it is.
        // _exit(127) reports a failed exec without running destructors in the child.
        if (pid == 0) {
            const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (!interruptWhen.empty()) {
            // Polls every 20 ms for up to 300 rounds, about 6 seconds. SIGINT is sent even if the
            // text never appears, so a stuck child cannot hang the test.
            for (int i = 0; i < 300 && slurp(outFile).find(interruptWhen) == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(pid, SIGINT);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (out) *out = slurp(outFile);
        // Death by a signal maps to 128 plus the signal number, which keeps it apart from the
        // tool's own exit codes 0, 1 and 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

}  // namespace

TEST_F(UpdateTool, CheckSelectFetchHistoryAndASecondCheck) {
    start();
    package("stock.zip", "S");
    package("pics.zip", "P");
    list({{{"51", "Остатки", "stock.zip"}}, {{"53", "Изображения", "pics.zip"}}});
    std::string out;
    ASSERT_EQ(run({"check"}, &out), 0) << out;
    // "FID<TAB>mark<TAB>name" per offer: the stock update checked, the pictures not.
    const std::string fid = fidOf(out, "Обновление 53");
    EXPECT_NE(out.find(fid + "\t0\tОбновление 53"), std::string::npos) << out;
    EXPECT_NE(out.find("\t1\tОбновление 51"), std::string::npos);
    EXPECT_TRUE(fs::exists(home / "Html" / "updatelist.htm"));

    // Marking the pictures offer leaves both offers marked, hence the count of 2. An unknown offer
    // number exits with 1.
    ASSERT_EQ(run({"select", fid + "=1"}, &out), 0) << out;
    EXPECT_NE(out.find("Отмечено: 2"), std::string::npos) << out;
    EXPECT_EQ(run({"select", "999999=1"}), 1);
    ASSERT_EQ(run({"fetch"}, &out), 0) << out;
    EXPECT_NE(out.find("pics.zip -> Загрузка файла размером: "), std::string::npos) << out;

    // History is expected to list update 53 but not 51.
    ASSERT_EQ(run({"history"}, &out), 0);
    EXPECT_NE(out.find("\t53\t3\tОбновление 53"), std::string::npos) << out;
    EXPECT_EQ(out.find("\t51\t"), std::string::npos) << out;

    // A second check still offers 51 but no longer offers 53, which has been fetched.
    ASSERT_EQ(run({"check"}, &out), 0);
    EXPECT_NE(out.find("Обновление 51"), std::string::npos);
    EXPECT_EQ(out.find("Обновление 53"), std::string::npos) << out;

    // A checked update whose file is missing fails the fetch.
    list({{{"54", "Обновление программы", "gone.zip"}}});
    ASSERT_EQ(run({"check"}), 0);
    EXPECT_EQ(run({"fetch"}, &out), 1);
    EXPECT_NE(out.find("gone.zip -> Ошибка определения размера файла! Файл не найден на сервере."),
              std::string::npos);
}

TEST_F(UpdateTool, UsageErrors) {
    // start() is not called, so these runs have no database and no servers; each must still end
    // with exit code 2.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"select"},
        {"select", "x=1"},
        {"select", "5=2"},
        {"check", "--timeout", "x"},
        {"fetch", "--dial-wait-ms"},
        {"history", "--kind", "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c), 2) << ::testing::PrintToString(c);
}

TEST_F(UpdateTool, SilentServerFailsWithinTheTimeout) {
    start();
    // Rewrites setting 26 to the port of a server that never answers, so the check has to rely on
    // --timeout to give up.
    settings({{26, "127.0.0.1:" + std::to_string(servers->silentPort)}});
    std::string out;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(run({"check", "--timeout", "2"}, &out), 1);
    // The elapsed-time bound leaves slack over the 2-second timeout for process start and
    // teardown.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(8));
    EXPECT_NE(out.find("Невозможно соедениться с серером обновлений."), std::string::npos) << out;
}

// Ctrl+C during a download: exit 1, no partial file, nothing installed or recorded.
TEST_F(UpdateTool, InterruptDuringDownloadLeavesNothingBehind) {
    // The throttle argument slows the loopback servers so the big download is still in progress
    // when the interrupt comes.
    start(1024 * 1024);
    package("small.zip", "X");
    // A big package: a valid head padded with an unpacked member the server sends slowly.
    std::string padding(8 * 1024 * 1024, '\0');
    uint32_t seed = 12345;
    // Fills the padding with pseudo-random bytes from a linear congruential step, taking the top
    // eight bits of each state.
    for (char& c : padding)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    updates::writePackage({{"pad.bin", padding, false}}, servers->updates / "big.zip", false, true);
    list({{{"61", "Изображения", "big.zip"}}});
    std::string out;
    ASSERT_EQ(run({"check"}, &out), 0);
    ASSERT_EQ(run({"select", fidOf(out, "Обновление 61") + "=1"}), 0);
    // SIGINT is sent once the tool prints that it is fetching big.zip. Afterwards neither the
    // target nor its .part file may remain.
    EXPECT_EQ(run({"fetch"}, &out, "big.zip -> Загрузка файла размером"), 1) << out;
    EXPECT_FALSE(fs::exists(home / "big.zip"));
    EXPECT_FALSE(fs::exists(home / "big.zip.part"));
    ASSERT_EQ(run({"history"}, &out), 0);
    EXPECT_EQ(out.find("\t61\t"), std::string::npos) << out;
}
