// GenerateReport driven through its dispatch interface, as clients drive it: the member table,
// the initial state, AddVariable and the headless Execute, its result files read back by
// independent readers, printing to a PDF file, the failures it must report, the cell-report
// members, and re-entry from a timer of the host.
#include <gtest/gtest.h>

#ifdef KELVO_AUTOMATION_QT
#include <QCoreApplication>
#include <QTimer>
#endif
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "document.h"
#include "generate_report.h"
#include "grid_stream.h"
#include "support/test_support.h"
#include "text/cp1251.h"
#include "type_library.h"

namespace fs = std::filesystem;
namespace ka = kelvo::automation;
namespace zr = zentra::report;
using kvauto::Object;
using kvauto::Variant;

namespace {

Object NewObject() {
    return Object(new ka::GenerateReport());
}

// A report whose script sends one event "ROW" with the text N; the print form shows it in A1.
void WriteReport(const fs::path& path, const std::string& scriptUtf8) {
    zr::TKelvoGrid form;
    form.GetCell(0, 0).SetText("[@N]");
    zr::TDocument doc;
    doc.Parameters = "DOCNAME=test\r\n";
    doc.ScriptText = zentra::text::utf8ToCp1251(scriptUtf8);
    doc.PrintForm = zr::SaveGridStream(form);
    doc.AddGroup("Row", "EVENT_NAME=ROW\r\n", 1, 1, 1, 1);
    doc.SaveToFile(path);
}

const char* kShowWho =
    "var WHO, N : pchar;\nprocedure Main; begin N := WHO; SendEvent('ROW', N); end;\n";

const char* kShowIddoc =
    "var IDDOC : integer; N : pchar;\n"
    "procedure Main; begin N := IDDOC; SendEvent('ROW', N); end;\n";

// The text of A1 of a print grid file, as UTF-8.
std::string CellA1(const fs::path& sf) {
    zr::TKelvoGrid g;
    zr::LoadGridFile(g, sf);
    return zentra::text::cp1251ToUtf8(g.GetCell(0, 0).Text());
}

// The texts of a result file, one a line, as an independent reader sees them (read_result.py).
std::string ReadBack(const fs::path& file) {
    const std::string cmd =
        std::string("/usr/bin/python3 ") + READ_RESULT_SCRIPT + " '" + file.string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p.get())) > 0)
        out.append(buf.data(), n);
    return out;
}

std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string FailureOf(Object& o, const std::string& member, std::vector<Variant> args = {},
                      KvStatus* status = nullptr) {
    std::string text;
    Variant r;
    const KvStatus st =
        o.invoke(member, KV_DISPATCH_METHOD | KV_DISPATCH_PROPERTYGET, args, &r, &text);
    if (status) *status = st;
    return KV_FAILED(st) ? text : "";
}

class GenerateReportTest : public ::testing::Test {
  protected:
    zentra::testing::TempDir dir;
    Object o = NewObject();
    std::string report = dir.file("r.rpt");
    std::string out = dir.file("out.sf");
};

// Every member of the interface answers to its name (any case) with its dispatch id.
TEST_F(GenerateReportTest, MembersAndInitialState) {
    const std::pair<const char*, int> ids[] = {{"FileName", 1},
                                               {"execute", 2},
                                               {"EDITRESULT", 3},
                                               {"RunTimeLibPath", 4},
                                               {"AddVariable", 5},
                                               {"Rpt_Create", 6},
                                               {"Rpt_SetDataSet", 7},
                                               {"Rpt_SetTitle", 8},
                                               {"Rpt_AddColumn", 9},
                                               {"Rpt_AddPickListItem", 10},
                                               {"DeleteAfterBuild", 11},
                                               {"FontName", 12},
                                               {"FontSize", 13},
                                               {"PageOrientation", 14},
                                               {"Rpt_TreeViewCreate", 201},
                                               {"AutoPrint", 202},
                                               {"QRCreate", 301},
                                               {"QRSetCellData", 302},
                                               {"QRShowModal", 303},
                                               {"QRFree", 304},
                                               {"ResultFileName", 1001},
                                               {"PrinterName", 1002}};
    for (auto [name, id] : ids)
        EXPECT_EQ(o.idOf(name), id) << name;
    EXPECT_EQ(o.get("FileName").toText(), "");
    EXPECT_EQ(o.get("RunTimeLibPath").toText(), "");
    EXPECT_EQ(o.get("DeleteAfterBuild").toInt(), 0);
    EXPECT_FALSE(o.get("AutoPrint").toBool());
    EXPECT_EQ(o.get("FontName").toText(), "");
    EXPECT_EQ(o.get("FontSize").toInt(), 0);
    EXPECT_EQ(o.get("PageOrientation").toInt(), 0);
    // Property writes store what they are given, coerced to the declared type.
    o.set("FontSize", Variant::Text("12"));
    EXPECT_EQ(o.get("FontSize").type(), KV_VT_I4);
    EXPECT_EQ(o.get("FontSize").toInt(), 12);
}

// IDDOC = 15 reaches the script; a second Execute without AddVariable starts it with 0.
TEST_F(GenerateReportTest, VariablesLastOneExecute) {
    WriteReport(report, kShowIddoc);
    o.set("FileName", Variant::Text(report));
    o.set("ResultFileName", Variant::Text(out));
    o.call("AddVariable", {Variant::Text("IDDOC"), Variant::Int(15), Variant::Int(1)});
    o.call("Execute");
    EXPECT_EQ(CellA1(out), "15");
    o.call("Execute");
    EXPECT_EQ(CellA1(out), "0");
    // Integer from numeric text, as late-binding callers often send it.
    o.call("AddVariable", {Variant::Text("iddoc"), Variant::Text("27"), Variant::Text("1")});
    o.call("Execute");
    EXPECT_EQ(CellA1(out), "27");
}

// Texts the script sees become cp1251; a character without a cp1251 form becomes "?".
TEST_F(GenerateReportTest, TextsReachTheScriptAsCp1251) {
    WriteReport(report, kShowWho);
    o.set("FileName", Variant::Text(report));
    o.set("ResultFileName", Variant::Text(out));
    o.call("AddVariable", {Variant::Text("WHO"), Variant::Text("Счёт 5 € 中"), Variant::Int(4)});
    o.call("Execute");
    EXPECT_EQ(CellA1(out), "Счёт 5 € ?");
}

// File names are used byte for byte, also when they are not UTF-8 (a cp1251 name here).
TEST_F(GenerateReportTest, FileNamesStayByteExact) {
    const std::string name = dir.file("\xCE\xF2\xF7\xE5\xF2.rpt");  // "Отчет" in cp1251
    WriteReport(name, kShowIddoc);
    o.set("FileName", Variant::Text(name));
    EXPECT_EQ(o.get("FileName").toText(), name);
    o.set("ResultFileName", Variant::Text(dir.file("\xF0\xE5\xE7.sf")));
    o.set("DeleteAfterBuild", Variant::Int(1));
    EXPECT_EQ(FailureOf(o, "Execute"), "");
    EXPECT_EQ(CellA1(dir.file("\xF0\xE5\xE7.sf")), "0");
    EXPECT_FALSE(fs::exists(name));
}

TEST_F(GenerateReportTest, DataTypeOutsideTheEnumerationIsRefused) {
    for (int bad : {-1, 6}) {
        KvStatus st;
        const std::string text = FailureOf(
            o, "AddVariable", {Variant::Text("X"), Variant::Int(1), Variant::Int(bad)}, &st);
        EXPECT_EQ(st, KV_E_EXCEPTION);
        EXPECT_NE(text.find("DataType"), std::string::npos) << text;
    }
}

// A missing report file fails with its name and the system's reason; DeleteAfterBuild changes
// nothing else, and no result is written.
TEST_F(GenerateReportTest, MissingFile) {
    const std::string missing = dir.file("nope.rpt");
    o.set("FileName", Variant::Text(missing));
    o.set("DeleteAfterBuild", Variant::Int(1));
    o.set("ResultFileName", Variant::Text(out));
    const std::string text = FailureOf(o, "Execute");
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    EXPECT_NE(text.find("нет такого файла"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(out));
}

// The report file is deleted after the build when asked, also when the build fails.
TEST_F(GenerateReportTest, DeleteAfterBuildWhateverHappens) {
    struct Case {
        const char* script;
        bool fails;
    } cases[] = {{kShowIddoc, false}, {"procedure Main; begin X := ; end;", true}};
    for (const auto& c : cases) {
        WriteReport(report, c.script);
        o.set("FileName", Variant::Text(report));
        o.set("ResultFileName", Variant::Text(out));
        o.set("DeleteAfterBuild", Variant::Int(1));
        const std::string text = FailureOf(o, "Execute");
        EXPECT_EQ(!text.empty(), c.fails) << text;
        EXPECT_FALSE(fs::exists(report));
    }
}

// Headless, a compile error is a failure with the compiler's text (no result is written);
// AbortShowReport succeeds and writes nothing.
TEST_F(GenerateReportTest, CompileErrorAndAbort) {
    WriteReport(report, "procedure Main; begin Undeclared := 1; end;");
    o.set("FileName", Variant::Text(report));
    o.set("ResultFileName", Variant::Text(out));
    const std::string text = FailureOf(o, "Execute");
    EXPECT_NE(text.find("[Error]"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(out));

    WriteReport(report, "procedure Main; begin AbortShowReport; end;");
    EXPECT_EQ(FailureOf(o, "Execute"), "");
    EXPECT_FALSE(fs::exists(out));
}

// What this build cannot do fails clearly, after the report file was checked.
TEST_F(GenerateReportTest, NotAvailableIsNeverASuccess) {
    // Without a display there is no preview window to fall back on.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    WriteReport(report, kShowIddoc);
    o.set("FileName", Variant::Text(report));
    KvStatus st;
    std::string text = FailureOf(o, "Execute", {}, &st);  // would show the preview
    EXPECT_NE(text.find("not available"), std::string::npos) << text;
    EXPECT_NE(text.find("preview"), std::string::npos) << text;
    // A printer name without AutoPrint does not print: the preview would be shown.
    o.set("PrinterName", Variant::Text("pdf:" + dir.file("x.pdf")));
    EXPECT_NE(FailureOf(o, "Execute").find("preview"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("x.pdf")));

    // EditResult reads the file first: a missing one is named, a good one needs the window.
    EXPECT_NE(FailureOf(o, "EditResult", {Variant::Text(dir.file("none.sf"))}).find("none.sf"),
              std::string::npos);
    {
        zr::TKelvoGrid g;
        g.GetCell(0, 0).SetText("x");
        zr::SaveGridFile(g, dir.file("saved.sf"));
    }
    EXPECT_NE(
        FailureOf(o, "EditResult", {Variant::Text(dir.file("saved.sf"))}).find("not available"),
        std::string::npos);
    EXPECT_NE(FailureOf(o, "Rpt_Create").find("preview window"), std::string::npos);

    o.set("FileName", Variant::Text(dir.file("missing.rpt")));
    o.set("ResultFileName", Variant::Text(""));
    EXPECT_NE(FailureOf(o, "Execute").find("missing.rpt"), std::string::npos);
}

// ResultFileName writes what its extension asks for (any case), read back by an independent
// reader; an unknown extension fails before the build and writes nothing.
TEST_F(GenerateReportTest, ResultFileNameByExtension) {
    WriteReport(report, kShowWho);
    o.set("FileName", Variant::Text(report));
    const char* names[] = {"r.htm", "r.html", "r.xls", "r.XLSX", "r.dbf", "r.pdf"};
    for (const char* name : names) {
        const fs::path file = dir.file(name);
        o.set("ResultFileName", Variant::Text(file.string()));
        o.call("AddVariable", {Variant::Text("WHO"), Variant::Text("Счёт 77"), Variant::Int(4)});
#ifndef KELVO_AUTOMATION_QT
        if (file.extension() == ".pdf") {  // this build has no Qt side
            EXPECT_NE(FailureOf(o, "Execute").find("not available in this build"),
                      std::string::npos);
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
#endif
        EXPECT_EQ(FailureOf(o, "Execute"), "") << name;
        EXPECT_NE(ReadBack(file).find("Счёт 77\n"), std::string::npos) << name << ":\n"
                                                                       << ReadBack(file);
    }
    for (const char* bad : {"r.txt", "r", "r.pdf.bak"}) {
        o.set("ResultFileName", Variant::Text(dir.file(bad)));
        KvStatus st;
        EXPECT_NE(FailureOf(o, "Execute", {}, &st).find("unknown extension"), std::string::npos);
        EXPECT_EQ(st, KV_E_EXCEPTION);
        EXPECT_FALSE(fs::exists(dir.file(bad)));
    }
}

// A result file that cannot be written fails with the export's message and leaves the file
// that was there before as it was: the pure exports past the file size limit, the PDF when
// its temporary file cannot be made.
TEST_F(GenerateReportTest, AFailingExportLeavesTheOldFile) {
    WriteReport(report, kShowWho);
    o.set("FileName", Variant::Text(report));
    for (const char* name : {"old.htm", "old.xls", "old.xlsx", "old.dbf", "old.sf"}) {
        const fs::path file = dir.file(name);
        std::ofstream(file) << "old";
        o.set("ResultFileName", Variant::Text(file.string()));
        o.call("AddVariable", {Variant::Text("WHO"), Variant::Text("Счёт 77"), Variant::Int(4)});
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
        KvStatus st;
        const std::string text = FailureOf(o, "Execute", {}, &st);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(st, KV_E_EXCEPTION) << name;
        EXPECT_FALSE(text.empty()) << name;
        EXPECT_EQ(FileText(file), "old") << name << ": " << text;
    }
#ifdef KELVO_AUTOMATION_QT
    const fs::path pdf = dir.file("old.pdf");
    std::ofstream(pdf) << "old";
    // A folder (not empty, so no clean-up takes it away) where the temporary file would go.
    const fs::path blocker = pdf.string() + ".tmp" + std::to_string(::getpid());
    fs::create_directory(blocker);
    std::ofstream(blocker / "keep") << "x";
    for (const char* how : {"ResultFileName", "PrinterName"}) {
        o.set("ResultFileName", Variant::Text(""));
        o.set("AutoPrint", Variant::Bool(std::string(how) == "PrinterName"));
        o.set(how, Variant::Text(std::string(how) == "PrinterName" ? "pdf:" + pdf.string()
                                                                   : pdf.string()));
        const std::string text = FailureOf(o, "Execute");
        EXPECT_FALSE(text.empty()) << how;
        EXPECT_EQ(FileText(pdf), "old") << how << ": " << text;
    }
#endif
}

// AutoPrint prints with no dialog: "pdf:/path" writes that PDF (beside a ResultFileName when
// one is set too), "pdf:" alone names no file, and a printer that does not exist is named in
// the failure.
TEST_F(GenerateReportTest, AutoPrintThroughPrinterName) {
    WriteReport(report, kShowWho);
    o.set("FileName", Variant::Text(report));
    o.set("AutoPrint", Variant::Bool(true));
    o.set("PrinterName", Variant::Text("pdf:"));
    EXPECT_NE(FailureOf(o, "Execute").find("names no file"), std::string::npos);

    const fs::path pdf = dir.file("printed.pdf");
    o.set("PrinterName", Variant::Text("pdf:" + pdf.string()));
    o.set("ResultFileName", Variant::Text(out));
    o.call("AddVariable", {Variant::Text("WHO"), Variant::Text("Печать 5"), Variant::Int(4)});
#ifdef KELVO_AUTOMATION_QT
    EXPECT_EQ(FailureOf(o, "Execute"), "");
    EXPECT_NE(ReadBack(pdf).find("Печать 5\n"), std::string::npos) << ReadBack(pdf);
    EXPECT_EQ(CellA1(out), "Печать 5");

    o.set("ResultFileName", Variant::Text(""));
    o.set("PrinterName", Variant::Text("Нет такого принтера"));
    const std::string text = FailureOf(o, "Execute");
    EXPECT_NE(text.find("\"Нет такого принтера\" не найден"), std::string::npos) << text;
#else
    EXPECT_NE(FailureOf(o, "Execute").find("not available in this build: PDF"), std::string::npos);
    EXPECT_FALSE(fs::exists(pdf));
#endif
}

// The library folder: INCLUDE files are found there, given with backslashes and without a
// trailing separator.
TEST_F(GenerateReportTest, RunTimeLibPathFindsIncludes) {
    const std::pair<std::u16string, std::string> folders[] = {
        {u"", ""}, {u"/a/b", "/a/b/"}, {u"/a/b/", "/a/b/"}, {u"C:\\x\\y", "C:/x/y/"}};
    for (const auto& [in, want] : folders)
        EXPECT_EQ(ka::LibraryFolderOf(in), want);

    fs::create_directories(dir.path() / "lib");
    std::ofstream(dir.path() / "lib" / "util.pas") << "var FROMINC : pchar;\n";
    WriteReport(
        report,
        "include 'util.pas';\nvar N : pchar;\n"
        "procedure Main; begin FROMINC := 'inc'; N := FROMINC; SendEvent('ROW', N); end;\n");
    o.set("FileName", Variant::Text(report));
    o.set("ResultFileName", Variant::Text(out));
    std::string lib = (dir.path() / "lib").string();
    for (auto& c : lib)
        if (c == '/') c = '\\';
    o.set("RunTimeLibPath", Variant::Text(lib));
    EXPECT_EQ(FailureOf(o, "Execute"), "");
    EXPECT_EQ(CellA1(out), "inc");
}

// The cell report driven exactly as a data grid prints: title, captions, data rows.
TEST_F(GenerateReportTest, CellReportAsTheGridPrintsIt) {
    o.set("ResultFileName", Variant::Text(out));
    o.call("QRCreate", {Variant::Text("Товары"), Variant::Text("/opt/Zentra\\dbgProducts"),
                        Variant::Text("Arial"), Variant::Int(10)});
    Variant row = Variant::Int(0), text = Variant::Text("Товары");
    o.call("QRSetCellData",
           {Variant::Int(0), Variant::Ref(row), Variant::Ref(text),
            Variant::Text("Align=Left,VAlign=Center,Font.Size=12,Font.Style.Bold=True")});
    row = Variant::Int(2);
    text = Variant::Text("Цена");
    o.call("QRSetCellData", {Variant::Int(1), Variant::Ref(row), Variant::Ref(text),
                             Variant::Text("Align=Center,VAlign=Center,CellFrames=SolidX2,Width=96,"
                                           "WordWrap=True,Font.Size=10,Font.Style.Bold=True")});
    row = Variant::Int(3);
    text = Variant::Text("1 234,50");
    o.call("QRSetCellData",
           {Variant::Int(1), Variant::Ref(row), Variant::Ref(text),
            Variant::Text("Align=Right,VAlign=Center,CellFrames=Solid,WordWrap=True,"
                          "Font.Size=10,\"TextFormat=# ##0.00\"")});
    o.call("QRShowModal", {Variant::Int(0)});
    o.call("QRFree");

    zr::TKelvoGrid g;
    zr::LoadGridFile(g, out);
    auto title = g.GetCell(0, 0);
    EXPECT_EQ(zentra::text::cp1251ToUtf8(title.Text()), "Товары");
    EXPECT_EQ(title.FontSize(), 12);
    EXPECT_EQ(title.FontStyle(), zr::kFontBold);
    EXPECT_EQ(title.FontName(), "ARIAL");
    auto caption = g.GetCell(1, 2);
    EXPECT_EQ(caption.HorzAlign(), 2);
    EXPECT_EQ(caption.VertAlign(), 2);
    EXPECT_EQ(caption.Frames(), 0x02020202u);
    EXPECT_EQ(caption.Options() & zr::kOptWordWrap, zr::kOptWordWrap);
    EXPECT_EQ(g.ColWidth(1), 96);
    auto value = g.GetCell(1, 3);
    EXPECT_EQ(zentra::text::cp1251ToUtf8(value.Text()), "1 234,50");
    EXPECT_EQ(value.HorzAlign(), 1);
    EXPECT_EQ(value.Frames(), 0x01010101u);
    EXPECT_EQ(value.DataFormat(), "# ##0.00");
    EXPECT_EQ(value.FontStyle(), 0);

    // A typo in a format is refused rather than printed wrongly; calls out of order fail.
    o.call("QRCreate",
           {Variant::Text("T"), Variant::Text("k"), Variant::Text("Arial"), Variant::Int(10)});
    EXPECT_NE(FailureOf(o, "QRSetCellData",
                        {Variant::Int(0), Variant::Int(0), Variant::Text("x"),
                         Variant::Text("Algn=Left")})
                  .find("Algn"),
              std::string::npos);
    o.call("QRFree");
    EXPECT_NE(FailureOf(o, "QRShowModal", {Variant::Int(0)}).find("QRCreate"), std::string::npos);

    // Written by extension like Execute's result.
    const fs::path xls = dir.file("cells.xls");
    o.set("ResultFileName", Variant::Text(xls.string()));
    o.call("QRCreate",
           {Variant::Text("T"), Variant::Text("k"), Variant::Text("Arial"), Variant::Int(10)});
    o.call("QRSetCellData",
           {Variant::Int(0), Variant::Int(0), Variant::Text("Итого"), Variant::Text("Align=Left")});
    o.call("QRShowModal", {Variant::Int(0)});
    EXPECT_NE(ReadBack(xls).find("Итого\n"), std::string::npos) << ReadBack(xls);
}

#ifdef KELVO_AUTOMATION_QT
// A timer of the host fires while the script runs: calling the object again is refused as
// busy, and releasing it from there does not pull it away under the running Execute.
TEST_F(GenerateReportTest, ReentryFromATimer) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;  // the PDF tests may have made one in this process
    if (!QCoreApplication::instance()) app.emplace(argc, argv);
    WriteReport(report,
                "var I, X : integer; N : pchar;\n"
                "procedure Main; begin for I := 1 to 20000000 do X := X + 1; N := X; "
                "SendEvent('ROW', N); end;\n");
    KvDispatch* raw = o.raw();
    o.set("FileName", Variant::Text(report));
    o.set("ResultFileName", Variant::Text(out));
    KvStatus inner = KV_S_OK;
    std::string innerText;
    bool fired = false;
    QTimer::singleShot(0, [&] {
        fired = true;
        std::vector<Variant> none;
        Variant r;
        inner = o.invoke("FileName", KV_DISPATCH_PROPERTYGET, none, &r, &innerText);
        kv_dispatch_addref(raw);  // the test keeps the object for the last check
        o.reset();                // the host lets go while Execute runs
    });
    Object keep(raw);
    kv_dispatch_addref(raw);
    std::vector<Variant> none;
    std::string text;
    Variant r;
    const KvStatus st = keep.invoke("Execute", KV_DISPATCH_METHOD, none, &r, &text);
    EXPECT_EQ(st, KV_S_OK) << text;
    ASSERT_TRUE(fired);
    EXPECT_EQ(inner, KV_E_BUSY);
    EXPECT_EQ(CellA1(out), "20000000");
    kv_dispatch_release(raw);
}
#endif

}  // namespace
