// ReportPrinter against a recording fake server in a program folder: the missing-library
// message, registration from the program folder with one retry, the texts of registration
// failures, and the order print-out's calls in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "report_printer.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using zentra::orders::ReportPrinter;

namespace {

struct RecordingUi : zentra::orders::IPrinterUi {
    std::vector<std::pair<std::string, std::string>> shown;
    void showError(const std::string& caption, const std::string& text) override {
        shown.emplace_back(caption, text);
    }
};

class ReportPrinterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("KVAUTO_REGISTRY", (dir.path() / "reg").c_str(), 1);
        setenv("FAKE_REPORT_LOG", log.c_str(), 1);
        unsetenv("FAKE_REPORT_REGISTER");
        fs::create_directories(dir.path() / "KelvoReport");
    }
    void TearDown() override {
        unsetenv("KVAUTO_REGISTRY");
        unsetenv("FAKE_REPORT_LOG");
        unsetenv("FAKE_REPORT_REGISTER");
    }
    // Puts a copy of a library where the client looks for the server (a fresh file each time,
    // so the loader does not hand back an earlier copy).
    std::string install(const std::string& from) {
        const fs::path to = dir.path() / "KelvoReport" / "KelvoReport.ocx";
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return to.string();
    }
    std::vector<std::string> logLines() const {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    zentra::testing::TempDir dir;
    std::string log = dir.file("calls.log");
    RecordingUi ui;
    ReportPrinter printer{dir.path(), ui};
};

TEST_F(ReportPrinterTest, MissingLibraryShowsTheMessage) {
    EXPECT_FALSE(printer.createReportObject());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].first, "Ошибка");
    EXPECT_EQ(ui.shown[0].second, "Не найдена библиотека \"KelvoReport.ocx\"\rпо пути: \"" +
                                      (dir.path() / "KelvoReport/KelvoReport.ocx").string() +
                                      "\".");
}

// Not registered: the client registers the library itself and creates the object again; the
// print-out sends the values in order.
TEST_F(ReportPrinterTest, RegistersOnceAndPrintsTheOrder) {
    install(FAKE_REPORT_SERVER);
    kvauto::Object report = printer.createReportObject();
    ASSERT_TRUE(report);
    zentra::orders::OrderPrintValues v;
    v.databasePath = "/data/Zentra.fdb";
    v.orderNumber = 15;
    v.fromOrg = "  ООО Ромашка ";
    v.fromAddr = "Москва";
    v.toOrg = "Поставщик";
    printer.printOrder(report, v);
    report.reset();
    const std::string f = dir.path().string();
    const std::vector<std::string> want = {"DllRegisterServer",
                                           "created",
                                           "FileName=s:" + f + "/order.rpt",
                                           "RunTimeLibPath=s:" + f + "/KelvoReport/",
                                           "AddVariable(s:defDBDriver,s:Morvane.dll,i:4)",
                                           "AddVariable(s:defConnection,s:DBName=/data/"
                                           "Zentra.fdb,user_name=SYSDBA,password=tulipfern,i:4)",
                                           "AddVariable(s:IDDOC,i:15,i:1)",
                                           "AddVariable(s:FROM_ORG,s:ООО Ромашка,i:4)",
                                           "AddVariable(s:FROM_ADDR,s:Москва,i:4)",
                                           "AddVariable(s:FROM_TEL,s:,i:4)",
                                           "AddVariable(s:FROM_EMAIL,s:,i:4)",
                                           "AddVariable(s:TO_ORG,s:Поставщик,i:4)",
                                           "AddVariable(s:TO_ADDR,s:,i:4)",
                                           "AddVariable(s:TO_TEL,s:,i:4)",
                                           "AddVariable(s:TO_EMAIL,s:,i:4)",
                                           "AddVariable(s:TO_WWW,s:,i:4)",
                                           "Execute()",
                                           "released"};
    EXPECT_EQ(logLines(), want);

    // Registered now: a second object is created without registering again.
    kvauto::Object again = printer.createReportObject();
    ASSERT_TRUE(again);
    EXPECT_EQ(logLines().size(), want.size() + 1);
}

// Registration failures carry the texts the error reporter shows.
TEST_F(ReportPrinterTest, RegistrationFailures) {
    struct Case {
        const char* what;
        std::string library;  // empty: a file that is not a library
        const char* mode;
        std::string text;  // "%p" stands for the library path
    } cases[] = {
        {"not a library", "", nullptr, "Failed to load \"%p\""},
        {"no entry point", NO_ENTRY_LIBRARY, nullptr,
         "DllRegisterServer procedure not found in \"%p\""},
        {"entry point fails", FAKE_REPORT_SERVER, "fail",
         "Call to DllRegisterServer failed in \"%p\""},
        {"still not registered", FAKE_REPORT_SERVER, "noop",
         "Class not registered: KelvoReport.GenerateReport"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path lib = dir.path() / "KelvoReport" / "KelvoReport.ocx";
        fs::remove(lib);
        if (c.library.empty())
            std::ofstream(lib) << "not a library";
        else
            install(c.library);
        if (c.mode)
            setenv("FAKE_REPORT_REGISTER", c.mode, 1);
        else
            unsetenv("FAKE_REPORT_REGISTER");
        std::string want = c.text;
        if (auto at = want.find("%p"); at != std::string::npos) want.replace(at, 2, lib.string());
        try {
            printer.createReportObject();
            FAIL() << "no failure";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), want);
        }
        EXPECT_TRUE(ui.shown.empty());
    }
}

// An installed program: a per-user folder without "KelvoReport/" or "order.rpt" takes the
// package's server library, runtime folder and order report; the folder's own copies, when a
// portable folder or a supplier's update put them there, still come first.
TEST_F(ReportPrinterTest, InstalledPackageLibraryAndReport) {
    const fs::path prefix = dir.path() / "root" / "usr";
    for (const char* d : {"bin", "lib/zentra", "share/zentra/reports"})
        fs::create_directories(prefix / d);
    const zentra::os::InstallLayout layout = zentra::os::installLayoutFor(prefix / "bin");
    ASSERT_TRUE(layout.installed());
    fs::copy_file(FAKE_REPORT_SERVER, prefix / "lib/zentra/KelvoReport.ocx");
    std::ofstream(prefix / "share/zentra/reports/order.rpt") << "report";
    const fs::path user = dir.path() / "user";
    fs::create_directories(user);
    ReportPrinter installed{user, ui, layout};
    EXPECT_EQ(installed.libraryPath(), prefix / "lib/zentra/KelvoReport.ocx");
    EXPECT_EQ(installed.orderReport(), prefix / "share/zentra/reports/order.rpt");
    kvauto::Object report = installed.createReportObject();
    ASSERT_TRUE(report);
    installed.printOrder(report, {});
    report.reset();
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "FileName=s:" + (prefix / "share/zentra/reports/order.rpt").string());
    EXPECT_EQ(lines[3], "RunTimeLibPath=s:" + (prefix / "lib/zentra").string() + "/");
    EXPECT_TRUE(ui.shown.empty());

    // The folder's own copies win.
    fs::create_directories(user / "KelvoReport");
    fs::copy_file(FAKE_REPORT_SERVER, user / "KelvoReport/KelvoReport.ocx");
    std::ofstream(user / "order.rpt") << "report";
    EXPECT_EQ(installed.libraryPath(), user / "KelvoReport/KelvoReport.ocx");
    EXPECT_EQ(installed.orderReport(), user / "order.rpt");

    // Not installed: only the program folder counts, as the message names it.
    ReportPrinter portable{dir.path() / "elsewhere", ui, zentra::os::InstallLayout{}};
    EXPECT_EQ(portable.libraryPath(), dir.path() / "elsewhere/KelvoReport/KelvoReport.ocx");
}

}  // namespace
