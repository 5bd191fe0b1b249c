// The transfer layer against real loopback servers: command sequences on the FTP control
// connection, failures that must leave no file behind, HTTP statuses, the proxy, timeouts.
#include "transfer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "loopback_servers.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::updates;
namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary, so comparisons are byte-exact.
std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each byte is (i*131+7) mod 256: i=0 gives 7, i=1 gives 138, i=2 gives 13. A shifted, truncated
// or repeated block therefore fails the comparison.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return s;
}

// Counts progress reports and keeps the last done and total values. After a complete download the
// last done value must equal the body size.
class Recorder : public TransferProgress {
  public:
    void transferred(uint64_t done, uint64_t total) override {
        ++calls;
        last = done;
        lastTotal = total;
    }
    int calls = 0;
    uint64_t last = 0, lastTotal = 0;
};

// dir is declared before servers, so it is built first and servers can be rooted in its path. Each
// test gets fresh servers and an empty local folder.
class FtpTransfer : public ::testing::Test {
  protected:
    FtpOptions options() const {
        FtpOptions o;
        o.host = servers.ftpHost();
        o.user = "zentra";
        o.password = "secret";
        o.timeouts = {5, 5};
        return o;
    }
    zentra::testing::TempDir dir;
    zentra::testing::LoopbackServers servers{dir.path()};
    fs::path local() const { return dir.path() / "local"; }
    void SetUp() override { fs::create_directories(local()); }
    // An empty local folder means neither the final file nor any partial file stayed behind.
    bool noLeftovers() const { return fs::is_empty(local()); }
};

}  // namespace

// The table shows the rules: a missing port means 21, a bracketed IPv6 address keeps its brackets,
// and a port must be all digits and no more than 65535. Port 0, an empty port, an empty host and a
// second colon outside brackets are refused.
TEST(FtpHost, SplitsHostAndPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"ftp.example.com", true, "ftp.example.com", 21},
        {"127.0.0.1:2121", true, "127.0.0.1", 2121},
        {"[::1]:990", true, "[::1]", 990},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:70000", false, "", 0},
        {"host:21x", false, "", 0},
        {":21", false, "", 0},
        {"a:1:2", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(splitFtpHost(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// One control connection, active mode with PORT, SIZE after TYPE I, then QUIT.
TEST_F(FtpTransfer, RetrievesOverOneControlConnectionInActiveMode) {
    // 3 MiB plus 17 bytes, so the body does not end on a round boundary and the last short piece
    // is checked too.
    const std::string body = pattern(3 * 1024 * 1024 + 17);
    servers.put("pkg.zip", body);
    Recorder progress;
    auto o = options();
    o.progress = &progress;
    {
        FtpSession s(o);
        ASSERT_TRUE(s.login().ok());
        ASSERT_TRUE(s.changeFolder("/zentra/updates").ok());
        // The size from SIZE is passed to retrieve as the expected length.
        const int64_t size = s.size("pkg.zip");
        ASSERT_EQ(size, static_cast<int64_t>(body.size()));
        const auto r = s.retrieve("pkg.zip", local() / "pkg.zip", size);
        ASSERT_TRUE(r.ok()) << r.detail;
        EXPECT_EQ(r.bytes, body.size());
        s.quit();
    }
    EXPECT_EQ(readFile(local() / "pkg.zip"), body);
    // No pkg.zip.part remains once the download succeeds.
    EXPECT_FALSE(fs::exists(local() / "pkg.zip.part"));
    EXPECT_GE(progress.calls, 1);
    EXPECT_EQ(progress.last, body.size());

    const std::string log = servers.log("ftp.log");
    EXPECT_NE(log.find("USER zentra"), std::string::npos);
    EXPECT_NE(log.find("CWD /zentra/updates"), std::string::npos);
    const auto type = log.find("TYPE I"), size = log.find("SIZE pkg.zip");
    ASSERT_NE(type, std::string::npos);
    ASSERT_NE(size, std::string::npos);
    EXPECT_LT(type, size);
    // Active mode: the PORT argument starts with the loopback address, and no passive or extended
    // command may appear.
    EXPECT_NE(log.find("PORT 127,0,0,1,"), std::string::npos);
    EXPECT_NE(log.find("RETR pkg.zip"), std::string::npos);
    EXPECT_NE(log.find("QUIT"), std::string::npos);
    for (const char* never : {"PASV", "EPSV", "EPRT"})
        EXPECT_EQ(log.find(never), std::string::npos) << never;
    // One log-in: one control connection for the whole session.
    size_t users = 0;
    // Each match restarts the search one character later, counting every USER line; one means a
    // single log-in.
    for (size_t p = log.find("USER "); p != std::string::npos; p = log.find("USER ", p + 1))
        ++users;
    EXPECT_EQ(users, 1u);
}

// Every failing step names itself and leaves nothing in the local folder.
TEST_F(FtpTransfer, FailuresAreNamedAndLeaveNoFile) {
    servers.put("small.zip", "12345");
    {
        auto o = options();
        o.password = "wrong";
        FtpSession s(o);
        EXPECT_EQ(s.login().status, TransferStatus::LoginFailed);
    }
    {
        FtpSession s(options());
        ASSERT_TRUE(s.login().ok());
        EXPECT_EQ(s.changeFolder("/zentra/nothing").status, TransferStatus::FolderMissing);
        ASSERT_TRUE(s.changeFolder("/zentra/updates").ok());
        // A missing file reports size -1. Its retrieve fails, and the session remains usable for
        // the next command.
        EXPECT_EQ(s.size("missing.zip"), -1);
        EXPECT_FALSE(s.retrieve("missing.zip", local() / "missing.zip").ok());
        // The session survives a missing file.
        const auto mismatch = s.retrieve("small.zip", local() / "small.zip", 6);
        EXPECT_EQ(mismatch.status, TransferStatus::SizeMismatch);
    }
    // Neither failed retrieve may leave a file or part behind.
    EXPECT_TRUE(noLeftovers());
}

TEST_F(FtpTransfer, CancelStopsTheDownloadAndRemovesThePartFile) {
    // 64 MiB keeps the transfer running well after the first progress report.
    servers.put("big.zip", pattern(64 * 1024 * 1024));
    std::atomic<bool> cancel{false};
    struct Canceller : TransferProgress {
        std::atomic<bool>* flag;
        void transferred(uint64_t done, uint64_t) override {
            if (done > 0) flag->store(true);
        }
    } canceller;
    canceller.flag = &cancel;
    auto o = options();
    o.cancel = &cancel;
    o.progress = &canceller;
    // With an interval of 0, progress is reported at once. The canceller raises the flag on the
    // first nonzero count, and the cancel pointer makes retrieve stop with Cancelled and remove
    // what it wrote.
    o.progressIntervalMs = 0;
    FtpSession s(o);
    ASSERT_TRUE(s.login().ok());
    // A folder without the leading slash is accepted here.
    ASSERT_TRUE(s.changeFolder("zentra/updates").ok());
    const auto r = s.retrieve("big.zip", local() / "big.zip", s.size("big.zip"));
    EXPECT_EQ(r.status, TransferStatus::Cancelled);
    EXPECT_TRUE(noLeftovers());
}

TEST_F(FtpTransfer, StoresAFileUnderItsName) {
    fs::create_directories(servers.root / "zentra" / "orders");
    // The temporary stream is flushed and closed at the end of this statement, before the store
    // reads the file.
    std::ofstream(local() / "order.xls", std::ios::binary) << pattern(100000);
    {
        FtpSession s(options());
        ASSERT_TRUE(s.login().ok());
        ASSERT_TRUE(s.changeFolder("/zentra/orders").ok());
        // The remote name, with a space and Cyrillic, reaches the server unchanged in the STOR
        // command.
        const auto r = s.store(local() / "order.xls", "Заказ 1.xls");
        ASSERT_TRUE(r.ok()) << r.detail;
    }
    EXPECT_EQ(readFile(servers.root / "zentra" / "orders" / "Заказ 1.xls"), pattern(100000));
    EXPECT_NE(servers.log("ftp.log").find("STOR Заказ 1.xls"), std::string::npos);
}

// The gateway takes the control connection; the server sees the ordinary log-in.
TEST_F(FtpTransfer, TransparentGatewayRelaysTheSession) {
    servers.put("g.zip", "gateway");
    auto o = options();
    o.host = "update.invalid:21";  // never resolved: the gateway is where the socket goes
    o.gatewayHost = "127.0.0.1";
    o.gatewayPort = std::to_string(servers.relayPort);
    FtpSession s(o);
    ASSERT_TRUE(s.login().ok());
    ASSERT_TRUE(s.changeFolder("/zentra/updates").ok());
    ASSERT_TRUE(s.retrieve("g.zip", local() / "g.zip").ok());
    s.quit();
    EXPECT_EQ(readFile(local() / "g.zip"), "gateway");
    // The relay log shows the connection, while the FTP server still sees the normal USER log-in.
    EXPECT_NE(servers.log("relay.log").find("connected"), std::string::npos);
    EXPECT_NE(servers.log("ftp.log").find("USER zentra"), std::string::npos);
}

TEST_F(FtpTransfer, SilentServerFailsWithinTheConnectTimeout) {
    auto o = options();
    // A port where the loopback server stays silent; login must end in TimedOut.
    o.host = "127.0.0.1:" + std::to_string(servers.silentPort);
    o.timeouts = {2, 2};
    const auto start = std::chrono::steady_clock::now();
    FtpSession s(o);
    const auto r = s.login();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, TransferStatus::TimedOut) << r.detail;
    // The 6-second bound leaves slack over the 2-second settings and still fails a hang.
    EXPECT_LT(took, std::chrono::seconds(6));
}

// A server that drops both connections in the middle of RETR.
TEST(FtpDrop, DroppedConnectionFailsAndLeavesNoFile) {
    zentra::testing::TempDir dir;
    // Uses its own server set instead of the fixture, because these servers take the extra size
    // argument.
    zentra::testing::LoopbackServers servers(dir.path(), 2 * 1024 * 1024);
    servers.put("drop.zip", pattern(16 * 1024 * 1024));
    fs::create_directories(dir.path() / "local");
    FtpOptions o;
    o.host = servers.ftpHost();
    o.user = "zentra";
    o.password = "secret";
    o.timeouts = {5, 5};
    FtpSession s(o);
    ASSERT_TRUE(s.login().ok());
    ASSERT_TRUE(s.changeFolder("/zentra/updates").ok());
    const auto r = s.retrieve("drop.zip", dir.path() / "local" / "drop.zip", s.size("drop.zip"));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(fs::is_empty(dir.path() / "local"));
}

// Reuses the FTP fixture's temporary folder, servers and leftover check.
class HttpTransfer : public FtpTransfer {};

TEST_F(HttpTransfer, StatusDecidesAndNothingIsLeftOnFailure) {
    servers.put("pkg.zip", "zip bytes");
    const std::string base = "http://127.0.0.1:" + std::to_string(servers.httpPort);
    HttpOptions o;
    o.timeouts = {5, 5};
    const auto ok = httpGetToFile(base + "/zentra/updates/pkg.zip", local() / "a.zip", o);
    ASSERT_TRUE(ok.ok()) << ok.detail;
    EXPECT_EQ(ok.httpStatus, 200);
    EXPECT_EQ(readFile(local() / "a.zip"), "zip bytes");
    // The good file is removed so that the later leftover checks cover only the failing calls.
    fs::remove(local() / "a.zip");

    const auto missing = httpGetToFile(base + "/zentra/updates/none.zip", local() / "b.zip", o);
    EXPECT_EQ(missing.status, TransferStatus::FileMissing);
    // A 404 maps to FileMissing and keeps the HTTP status.
    EXPECT_EQ(missing.httpStatus, 404);
    EXPECT_TRUE(noLeftovers());

    // The body is 9 bytes against a limit of 4, which gives TooLarge with nothing left on disk.
    o.maxBytes = 4;
    EXPECT_EQ(httpGetToFile(base + "/zentra/updates/pkg.zip", local() / "c.zip", o).status,
              TransferStatus::TooLarge);
    EXPECT_TRUE(noLeftovers());
}

// The configured proxy carries the request; the environment's proxy never does.
TEST_F(HttpTransfer, ProxyOfTheSettingsWinsOverTheEnvironment) {
    servers.put("p.zip", "via proxy");
    const std::string url =
        "http://127.0.0.1:" + std::to_string(servers.httpPort) + "/zentra/updates/p.zip";
    const std::string silent = "http://127.0.0.1:" + std::to_string(servers.silentPort);
    // The environment proxy points at the silent port, and an empty no_proxy leaves loopback
    // unexempted, so any request that honoured it would time out.
    setenv("http_proxy", silent.c_str(), 1);
    setenv("HTTP_PROXY", silent.c_str(), 1);
    setenv("no_proxy", "", 1);
    HttpOptions o;
    o.timeouts = {3, 3};
    o.proxyHost = "127.0.0.1";
    o.proxyPort = std::to_string(servers.proxyPort);
    const auto viaProxy = httpGetToFile(url, local() / "p.zip", o);
    ASSERT_TRUE(viaProxy.ok()) << viaProxy.detail;
    EXPECT_EQ(readFile(local() / "p.zip"), "via proxy");
    // The proxy log shows the request line with the absolute URL, as sent to a proxy.
    EXPECT_NE(servers.log("proxy.log").find("GET " + url), std::string::npos);
    o.proxyHost.clear();
    // With the settings' proxy cleared, the request goes direct and succeeds despite the
    // environment proxy.
    const auto direct = httpGetToFile(url, local() / "q.zip", o);
    EXPECT_TRUE(direct.ok()) << direct.detail;
    // The variables are removed so that later tests in the process do not see them.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("no_proxy");
}

TEST_F(HttpTransfer, SilentServerFailsWithinTheStallTimeout) {
    HttpOptions o;
    o.timeouts = {2, 2};
    const auto start = std::chrono::steady_clock::now();
    // The /silent path gets no response, so the stall timeout must end the request with TimedOut
    // and no file.
    const auto r = httpGetToFile("http://127.0.0.1:" + std::to_string(servers.httpPort) + "/silent",
                                 local() / "s.zip", o);
    EXPECT_EQ(r.status, TransferStatus::TimedOut) << r.detail;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_TRUE(noLeftovers());
}
