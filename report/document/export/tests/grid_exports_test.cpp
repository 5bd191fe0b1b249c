// Exports of a small print grid read back by independent readers: html.parser for the web
// page, xlrd and openpyxl for workbooks, dbfread for dBASE tables.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "document/export/grid_exports.h"
#include "document/export/save_as.h"
#include "document/file_io.h"
#include "document/kelvo_grid.h"
#include "support/test_support.h"
#include "text/cp1251.h"

using namespace zentra::report;
using nlohmann::json;

namespace {

// The grid stores cp1251 text while the literals in this source are UTF-8, so every text and
// format goes through this conversion.
std::string Cp(const char* utf8) {
    return zentra::text::utf8ToCp1251(utf8);
}

std::string RunCommand(const std::string& cmd) {
    // Reads the command's whole standard output in 64 KiB chunks; the exit status is not checked,
    // so callers treat empty output as failure.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 65536> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p.get())) > 0)
        out.append(buf.data(), n);
    return out;
}

json ReadWorkbook(const std::filesystem::path& file) {
    // XLS_CHECK_SCRIPT comes from the build and is the path of a Python reader that prints the
    // workbook as JSON.
    std::string out = RunCommand(std::string("/usr/bin/python3 ") + XLS_CHECK_SCRIPT + " '" +
                                 file.string() + "'");
    EXPECT_FALSE(out.empty()) << "the reader refused " << file;
    // On empty output an empty object is returned, so the caller's ASSERT on "cells" stops the
    // test instead of a parse error.
    return out.empty() ? json::object() : json::parse(out);
}

// The sample: a header row, a joined title over 2 columns and 3 rows, an article with a textual
// format, a price with a currency picture, a percentage, a date and hostile markup.
void Fill(TKelvoGrid& g) {
    // Arguments are column first, then row.
    auto set = [&](int c, int r, const char* text) { g.GetCell(c, r).SetText(Cp(text)); };
    set(0, 0, "Артикул");
    set(1, 0, "Цена");
    set(2, 0, "Дата");
    set(3, 0, "Примечание");
    set(0, 1, "12345");
    // Width 10 is what the DBF field takes as its length, C(10), and what makes the workbook cell
    // textual ("@").
    g.GetCell(0, 1).SetDataFormat(Cp("Текстовый=10"));
    set(1, 1, "1234,5");
    // With russian settings the picture shows 1234,5 as "1234,50 р." in the page; the workbook
    // gets the value 1234.5 with " р." quoted.
    g.GetCell(1, 1).SetDataFormat(Cp("Числовой=0.00 р."));
    g.GetCell(1, 1).SetFontStyle(kFontBold);
    // One byte per side, lowest first: left 1, top 1, right 2, bottom 4; the exports show 2 as
    // medium and 4 as thick, and in XLS as codes 1, 2, 1, 5.
    g.GetCell(1, 1).SetFrames(0x04020101);    // left and top thin, right 2 px, bottom 4 px
    // The lowest byte is red, so 0x0000FF reads back as "FF0000" and the fill 0xC0FFFF as
    // "FFFFC0".
    g.GetCell(1, 1).SetFrameColor(0x0000FF);  // red
    g.GetCell(1, 1).SetFillColor(0xC0FFFF);
    set(2, 1, "31.12.2026");
    g.GetCell(2, 1).SetDataFormat(Cp("Дата=dd.mm.yyyy"));
    set(3, 1, "<script>alert(\"x\")</script> & Ко");
    set(4, 1, "0,15");
    // The percent sign stays a literal: the workbook keeps the value 0.15 and does not multiply it
    // by 100.
    g.GetCell(4, 1).SetDataFormat(Cp("Числовой=0%"));
    set(0, 3, "Итого по заказу");
    // The arguments are the last column and last row covered, giving columns 0..1 and rows 3..5.
    g.GetCell(0, 3).Join(1, 5);
    g.GetCell(0, 3).SetHorzAlign(2);
    set(2, 3, "не число");
    // Text that is not a date under a date format shows as "# Формат #" in the workbook and as an
    // empty date in the DBF.
    g.GetCell(2, 3).SetDataFormat(Cp("Дата=dd.mm.yyyy"));
    // Checked in XLS as 100 * 35 width units; the row height of 28 px becomes 400 twips.
    g.SetColWidth(0, 100);
    g.SetRowHeight(0, 28);
    TPageSettings ps = g.GetPageSettings();
    // These read back as a left margin of 0.8, landscape, and a scale cut to 85.
    ps.MarginLeft = 2;
    ps.Orientation = 1;
    ps.Scale = 85.4;
    g.SetPageSettings(ps);
}

}  // namespace

TEST(HtmlExport, EscapedSpannedAndClassed) {
    TKelvoGrid g;
    Fill(g);
    const std::string html = ExportHtml(g, "a<b>.htm", zentra::text::FormatSettings::russian());
    // Every line ends with CR LF and the text is cp1251.
    EXPECT_EQ(html.find("\n"), html.find("\r\n") + 1);
    EXPECT_NE(html.find(Cp("<title>Документ</title>")), std::string::npos);
    // The hostile text must appear only escaped, never as a live tag.
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; " + Cp("Ко")),
              std::string::npos);
    // The file name is escaped like cell text before it names the sheet.
    EXPECT_NE(html.find("<x:Name>a&lt;b&gt;.htm</x:Name>"), std::string::npos);
    EXPECT_NE(html.find("border-Right:medium solid;"), std::string::npos);
    EXPECT_NE(html.find("border-Bottom:thick solid;"), std::string::npos);
    EXPECT_NE(html.find("mso-number-format:Fixed;"), std::string::npos);
    // The value is written with the picture applied and a decimal comma.
    EXPECT_NE(html.find(Cp(">1234,50 р.</td>")), std::string::npos);

    zentra::testing::TempDir dir;
    std::ofstream(dir.path() / "p.htm", std::ios::binary) << html;
    // html.parser: the table's rows and cells, spans, classes and texts.
    const std::string script = R"PY(
import sys, json
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.rows = []; self.cell = None; self.tags = []
    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "tr": self.rows.append([])
        if tag == "td": self.cell = dict(attrs); self.cell["text"] = ""; self.rows[-1].append(self.cell)
    def handle_endtag(self, tag):
        if tag == "td": self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell["text"] += data
p = P(); p.feed(open(sys.argv[1], encoding="cp1251").read())
print(json.dumps({"rows": p.rows, "script": "script" in p.tags}, ensure_ascii=False))
)PY";
    std::ofstream(dir.path() / "parse.py") << script;
    json j = json::parse(
        RunCommand("/usr/bin/python3 " + dir.file("parse.py") + " " + dir.file("p.htm")));
    EXPECT_FALSE(j["script"]);
    // Rows 0..5: the joined title reaches row 5 even though rows 4 and 5 hold no text.
    ASSERT_EQ(j["rows"].size(), 6u);
    EXPECT_EQ(j["rows"][1].size(), 5u);
    EXPECT_EQ(j["rows"][1][3]["text"], "<script>alert(\"x\")</script> & Ко");
    EXPECT_EQ(j["rows"][1][0]["text"], "12345");
    EXPECT_EQ(j["rows"][1][2]["text"], "31.12.2026");
    json joined = j["rows"][3][0];
    EXPECT_EQ(joined["colspan"], "2");
    EXPECT_EQ(joined["rowspan"], "3");
    // The joined cell's width attribute is the summed width that the cell reports.
    EXPECT_EQ(joined["width"], std::to_string(g.GetCell(0, 3).Width()));
    // Covered positions write nothing: rows 4 and 5 lose two cells each.
    EXPECT_EQ(j["rows"][3].size(), 4u);
    EXPECT_EQ(j["rows"][4].size(), 3u);
    EXPECT_EQ(j["rows"][5].size(), 3u);
    // Empty positions still get a cell with the first format class and a non-breaking space.
    EXPECT_EQ(j["rows"][2][0]["class"], "cf_0");
    EXPECT_EQ(j["rows"][2][0]["text"], "\u00a0");
}

TEST(HtmlExport, EmptySheetHasTableWithoutRows) {
    TKelvoGrid g;
    const std::string html = ExportHtml(g, "e.htm", zentra::text::FormatSettings::russian());
    // A grid with no used range still writes the table, with nothing between its tags.
    EXPECT_NE(html.find("cellspacing=\"0\">\r\n</table>"), std::string::npos);
}

TEST(WorkbookExport, NumberFormatsQuoteLiteralsAndKeepPercentLiteral) {
    EXPECT_EQ(WorkbookNumberFormat(Cp("Числовой=0.00 р.")), "0.00\" р.\"");
    EXPECT_EQ(WorkbookNumberFormat(Cp("Числовой=0%")), "0\"%\"");
    EXPECT_EQ(WorkbookNumberFormat("#,##0.00"), "#,##0.00");
    EXPECT_EQ(WorkbookNumberFormat("0.0E+00"), "0.0E+00");
    EXPECT_EQ(WorkbookNumberFormat(Cp("Текстовый=255")), "@");
    EXPECT_EQ(WorkbookNumberFormat(Cp("Дата=dd.mm.yyyy")), "@");
    // The apostrophes go, the literal is quoted, and its inner quote becomes \" between two quoted
    // runs: 0" a"\""b".
    EXPECT_EQ(WorkbookNumberFormat("0 'a\"b'"), "0\" a\"\\\"\"b\"");
}

TEST(WorkbookExport, XlsAndXlsxShowWhatThePreviewShows) {
    zentra::testing::TempDir dir;
    TKelvoGrid g;
    Fill(g);
    // The same grid through both workbook formats; the uppercase extension also exercises the
    // case-blind choice of kind.
    for (const char* name : {"r.xls", "r.XLSX"}) {
        SCOPED_TRACE(name);
        const bool xlsx = std::string(name) == "r.XLSX";
        TExportOutcome r = SaveGridAs(g, dir.path() / name, ExportKindOf(name));
        ASSERT_TRUE(r.Ok) << r.Message;
        json j = ReadWorkbook(dir.path() / name);
        ASSERT_TRUE(j.contains("cells"));
        EXPECT_EQ(j["sheet"], "Экспорт данных из Kelvo Report");
        // Workbook keys are "row,column", zero-based.
        json art = j["cells"]["1,0"];
        EXPECT_EQ(art["type"], "text");
        EXPECT_EQ(art["value"], "12345");
        EXPECT_EQ(art["format"], "@");
        json price = j["cells"]["1,1"];
        EXPECT_EQ(price["type"], "number");
        EXPECT_EQ(price["value"], 1234.5);
        EXPECT_EQ(price["format"], "0.00\" р.\"");
        EXPECT_EQ(price["bold"], true);
        EXPECT_EQ(price["fill"], "FFFFC0");
        EXPECT_EQ(price["bordercolor"], "FF0000");
        EXPECT_EQ(price["borders"], xlsx ? json::array({"thin", "medium", "thin", "thick"})
                                         : json::array({1, 2, 1, 5}));
        EXPECT_EQ(j["cells"]["1,2"]["value"], "31.12.2026");
        EXPECT_EQ(j["cells"]["1,3"]["value"], "<script>alert(\"x\")</script> & Ко");
        EXPECT_EQ(j["cells"]["1,4"]["value"], 0.15);
        EXPECT_EQ(j["cells"]["1,4"]["format"], "0\"%\"");
        EXPECT_EQ(j["cells"]["3,2"]["value"], "# Формат #");
        // xlrd-style bounds, ends exclusive: rows 3..6 and columns 0..2 for the join at
        // (0,3)..(1,5).
        EXPECT_EQ(j["merges"], json::array({json::array({3, 6, 0, 2})}));
        EXPECT_EQ(j["cells"]["3,0"]["value"], "Итого по заказу");
        EXPECT_NEAR(j["margins"][0].get<double>(), 0.8, 1e-9);
        EXPECT_EQ(j["scale"], 85);
        EXPECT_EQ(j["portrait"], false);
        // Column widths and row heights are compared for XLS only.
        if (!xlsx) {
            EXPECT_EQ(j["colwidths"]["0"], 100 * 35);
            EXPECT_EQ(j["rowheights"]["0"], 20 * 20);  // 28 px / 1.4 = 20 pt, in twips
        }
    }
}

TEST(DbfExport, FieldsFromFirstRowsAndRecordsFromTheRest) {
    zentra::testing::TempDir dir;
    TKelvoGrid g;
    Fill(g);
    TExportOutcome r = SaveGridAs(g, dir.path() / "t.DBF", ExportKindOf("t.DBF"));
    ASSERT_TRUE(r.Ok) << r.Message;
    json j =
        json::parse(RunCommand("/usr/bin/python3 -c 'import sys, json, dbfread\n"
                               "t = dbfread.DBF(sys.argv[1], encoding=\"cp1251\")\n"
                               "print(json.dumps({\"fields\": [[f.name, f.type, f.length, "
                               "f.decimal_count] for f in t.fields],"
                               " \"records\": [dict((k, str(v)) for k, v in r.items()) for r in "
                               "t]}, ensure_ascii=False))' " +
                               dir.file("t.DBF")));
    // Column 4 has no header text, so its field is named from its 1-based number, F5; "Примечание"
    // has no format and gets C(255); "0.00" gives two decimals.
    EXPECT_EQ(j["fields"], json::parse(R"([["Артикул","C",10,0],["Цена","N",15,2],["Дата","D",8,0],
                                           ["Примечание","C",255,0],["F5","N",15,0]])"));
    ASSERT_EQ(j["records"].size(), 5u);  // rows 1..5
    EXPECT_EQ(j["records"][0]["Артикул"], "12345");
    EXPECT_EQ(j["records"][0]["Цена"], "1234.5");
    EXPECT_EQ(j["records"][0]["Дата"], "2026-12-31");
    EXPECT_EQ(j["records"][0]["F5"], "0");  // 0,15 in N(15,0)
    // The title is cut to the 10 bytes of its C(10) field.
    EXPECT_EQ(j["records"][2]["Артикул"], "Итого по з");
    EXPECT_EQ(j["records"][2]["Дата"], "None");  // "не число" is no date
}

TEST(SaveAs, KindByExtensionCaseBlind) {
    EXPECT_EQ(ExportKindOf("a.HTM"), EExportKind::Html);
    EXPECT_EQ(ExportKindOf("a.html"), EExportKind::Html);
    EXPECT_EQ(ExportKindOf("a.Xls"), EExportKind::Xls);
    EXPECT_EQ(ExportKindOf("a.xlsx"), EExportKind::Xlsx);
    EXPECT_EQ(ExportKindOf("a.dbf"), EExportKind::Dbf);
    EXPECT_EQ(ExportKindOf("a.PDF"), EExportKind::Pdf);
    EXPECT_EQ(ExportKindOf("report.sf"), EExportKind::PrintGrid);
    EXPECT_EQ(ExportKindOf("noext"), EExportKind::PrintGrid);
}

TEST(SaveAs, FailureLeavesExistingFileAndNoTemporaryFiles) {
    zentra::testing::TempDir dir;
    TKelvoGrid g;
    // Every one of the 300 columns is used, so the used range is 300 wide.
    for (int c = 0; c < 300; ++c)
        g.GetCell(c, 0).SetText("x");
    for (const char* name : {"wide.xls", "wide.dbf"}) {
        // 300 columns: over the 256 of ".xls", and 300 fields of 255 bytes overflow a record.
        std::ofstream(dir.path() / name) << "old";
        TExportOutcome r = SaveGridAs(g, dir.path() / name, ExportKindOf(name));
        EXPECT_FALSE(r.Ok);
        // A failed export must not have touched the file that was there.
        EXPECT_EQ(ReadWholeFile(dir.path() / name), "old");
    }
    // The XLS column-limit message points the user to ".xlsx".
    EXPECT_NE(SaveGridAs(g, dir.path() / "w.xls", EExportKind::Xls).Message.find(".xlsx"),
              std::string::npos);
    // A folder that does not exist: nothing is written anywhere.
    TExportOutcome r = SaveGridAs(g, dir.path() / "missing" / "x.xlsx", EExportKind::Xlsx);
    EXPECT_FALSE(r.Ok);
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file();
    // Only the two "old" files remain: no export left a temporary file, and neither w.xls nor the
    // file in the missing folder was created.
    EXPECT_EQ(files, 2u);
}

// Every format replaces a file the way the print grid file does: the old file's mode is kept
// and a symbolic link keeps pointing at the file that now holds the export.
TEST(SaveAs, EveryFormatKeepsModeAndLinks) {
    zentra::testing::TempDir dir;
    TKelvoGrid g;
    g.GetCell(0, 0).SetText("x");
    g.GetCell(0, 1).SetText("1");
    for (const char* name : {"a.htm", "a.xls", "a.xlsx", "a.dbf", "a.sf"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path target = dir.path() / (std::string("t_") + name);
        const std::filesystem::path link = dir.path() / name;
        std::ofstream(target) << "old";
        // Mode 0600 on the target, which the export must keep after replacing the file.
        std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_write);
        // The link holds a relative name, so it points at the target in the same folder.
        std::filesystem::create_symlink(target.filename(), link);
        ASSERT_TRUE(SaveGridAs(g, link, ExportKindOf(name)).Ok);
        // The link itself must still be a link, not a regular file written in its place.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_NE(ReadWholeFile(target), "old");
        EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}
