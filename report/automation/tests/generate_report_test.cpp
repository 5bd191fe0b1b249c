// GenerateReport driven through its dispatch interface, as clients drive it: the member table,
// the initial state, AddVariable and the headless Execute, the failures it must report, the
// cell-report members, and re-entry from a timer of the host.
#include <gtest/gtest.h>

#ifdef KELVO_AUTOMATION_QT
#include <QCoreApplication>
#include <QTimer>
#endif
#include <filesystem>
#include <fstream>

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

const char* kShowIddoc =
    "var IDDOC : integer; N : pchar;\n"
    "procedure Main; begin N := IDDOC; SendEvent('ROW', N); end;\n";

// The text of A1 of a print grid file, as UTF-8.
std::string CellA1(const fs::path& sf) {
    zr::TKelvoGrid g;
    zr::LoadGridFile(g, sf);
    return zentra::text::cp1251ToUtf8(g.GetCell(0, 0).Text());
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
    WriteReport(report,
                "var WHO, N : pchar;\nprocedure Main; begin N := WHO; SendEvent('ROW', N); end;\n");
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
    WriteReport(report, kShowIddoc);
    o.set("FileName", Variant::Text(report));
    KvStatus st;
    std::string text = FailureOf(o, "Execute", {}, &st);  // would show the preview
    EXPECT_NE(text.find("not available"), std::string::npos) << text;
    EXPECT_NE(text.find("preview"), std::string::npos) << text;

    const std::string pdf = dir.file("x.pdf");
    o.set("AutoPrint", Variant::Bool(true));
    o.set("PrinterName", Variant::Text("pdf:" + pdf));
    text = FailureOf(o, "Execute");
    EXPECT_NE(text.find("printing"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(pdf));
    o.set("AutoPrint", Variant::Bool(false));

    o.set("ResultFileName", Variant::Text(dir.file("r.xls")));
    EXPECT_NE(FailureOf(o, "Execute").find("not available"), std::string::npos);
    o.set("ResultFileName", Variant::Text(dir.file("r.txt")));
    EXPECT_NE(FailureOf(o, "Execute").find("unknown extension"), std::string::npos);
    EXPECT_NE(FailureOf(o, "EditResult", {Variant::Text(out)}).find("not available"),
              std::string::npos);
    EXPECT_NE(FailureOf(o, "Rpt_Create").find("quick table"), std::string::npos);

    o.set("FileName", Variant::Text(dir.file("missing.rpt")));
    o.set("ResultFileName", Variant::Text(""));
    EXPECT_NE(FailureOf(o, "Execute").find("missing.rpt"), std::string::npos);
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
}

#ifdef KELVO_AUTOMATION_QT
// A timer of the host fires while the script runs: calling the object again is refused as
// busy, and releasing it from there does not pull it away under the running Execute.
TEST_F(GenerateReportTest, ReentryFromATimer) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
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
