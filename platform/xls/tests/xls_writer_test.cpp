// Workbooks written by both writers and read back by independent readers (xlrd for ".xls",
// openpyxl for ".xlsx") through tests/read_workbook.py.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "support/test_support.h"
#include "xls/xls_writer.h"

using namespace zentra::xls;
using nlohmann::json;

namespace {

// Runs the reader script on the file, quoting the path in single quotes, with an optional
// space-separated list of "row,col" cells, and collects all of its output in 64 KiB reads.
std::string RunReader(const std::filesystem::path& file, const std::string& cells = {}) {
    std::string cmd =
        std::string("/usr/bin/python3 ") + XLS_CHECK_SCRIPT + " '" + file.string() + "' " + cells;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 65536> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p.get())) > 0)
        out.append(buf.data(), n);
    return out;
}

json ReadBack(const std::filesystem::path& file, const std::string& cells = {}) {
    std::string text = RunReader(file, cells);
    // No output means the reader failed; an empty object is returned so that the callers' ASSERT
    // on "cells" stops the test instead of json::parse throwing on empty text.
    EXPECT_FALSE(text.empty()) << "the reader refused " << file;
    return text.empty() ? json::object() : json::parse(text);
}

void SaveBytes(const std::filesystem::path& p, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the reader opens it.
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A sheet with every kind of cell and attribute the exports use.
Workbook Fixture() {
    Workbook book;
    book.Title = "Экспорт данных из Kelvo Report 2.0";
    // The 34-character title is cut to 31 characters for the sheet name, and the blank left at the
    // end is dropped, giving "…Kelvo Report".
    Sheet& s = book.AddSheet(book.Title);
    Style bold;
    // Fields in order: name, size, bold, italic, underline, strike-out, colour.
    bold.TextFont = {"Times New Roman", 12, true, false, true, false, 0xFF0000};
    bold.Horz = HAlign::Center;
    bold.Vert = VAlign::Top;
    bold.Left = bold.Right = bold.Top = bold.Bottom = {LineStyle::Medium, 0x0000FF};
    bold.Fill = 0xFFFF99;
    Style money;
    money.NumberFormat = "#,##0.00\"р.\"";
    money.Horz = HAlign::Right;
    money.Bottom = {LineStyle::Dashed, 0x008000};
    Style text;
    text.NumberFormat = "@";
    text.Wrap = true;
    text.Rotation = 45;
    // The markup-like characters must come back as plain text.
    s.SetText(0, 0, "Заголовок <b>&", book.AddStyle(bold));
    // Rows 0 to 1 and columns 0 to 2; the reader reports it as [0, 2, 0, 3], with end-exclusive
    // row and column bounds.
    s.AddMerge({0, 0, 1, 2});
    s.SetNumber(2, 0, 1234.5, book.AddStyle(money));
    s.SetText(2, 1, "12345", book.AddStyle(text));
    s.SetBlank(2, 2);
    s.SetNumber(3, 3, -0.25);
    // 2450 units of 1/256 of the "0" width, about 9.57 characters; ".xlsx" reads back that
    // character width, ".xls" the raw units.
    s.SetColumnWidth(0, 70 * 35);
    s.SetColumnWidth(3, 30 * 35);
    // About 12.857 points; ".xls" stores twips, and 12.857 × 20 truncates to 257.
    s.SetRowHeight(0, 18 / 1.4);
    s.Page().MarginLeft = 0.8;
    s.Page().MarginTop = 1;
    s.Page().Scale = 80;
    s.Page().Landscape = true;
    return book;
}

}  // namespace

TEST(XlsWriter, FixtureReadsBackInBothFormats) {
    zentra::testing::TempDir dir;
    Workbook book = Fixture();
    SaveBytes(dir.path() / "f.xls", WriteBiff8(book));
    WriteXlsx(book, dir.path() / "f.xlsx");
    for (const char* name : {"f.xls", "f.xlsx"}) {
        SCOPED_TRACE(name);
        bool xlsx = std::string(name) == "f.xlsx";
        json j = ReadBack(dir.path() / name);
        ASSERT_TRUE(j.contains("cells"));
        EXPECT_EQ(j["sheet"], "Экспорт данных из Kelvo Report");
        // The sheet name is cut to 31 characters; the title property keeps the whole text.
        EXPECT_EQ(j["title"], "Экспорт данных из Kelvo Report 2.0");
        json a = j["cells"]["0,0"];
        EXPECT_EQ(a["value"], "Заголовок <b>&");
        EXPECT_EQ(a["font"], "Times New Roman");
        EXPECT_EQ(a["size"], 12);
        EXPECT_EQ(a["bold"], true);
        EXPECT_EQ(a["underline"], true);
        EXPECT_EQ(a["italic"], false);
        EXPECT_EQ(a["color"], "FF0000");
        EXPECT_EQ(a["fill"], "FFFF99");
        EXPECT_EQ(a["bordercolor"], "0000FF");
        // ".xls" reports the numeric BIFF codes: 2 is medium, 3 dashed, alignment 2 centre and
        // vertical 0 top.
        EXPECT_EQ(a["borders"], xlsx ? json::array({"medium", "medium", "medium", "medium"})
                                     : json::array({2, 2, 2, 2}));
        EXPECT_EQ(a["halign"], xlsx ? json("center") : json(2));
        EXPECT_EQ(a["valign"], xlsx ? json("top") : json(0));
        json merge = xlsx ? json::array({0, 2, 0, 3}) : json::array({0, 2, 0, 3});
        EXPECT_EQ(j["merges"], json::array({merge}));
        json m = j["cells"]["2,0"];
        EXPECT_EQ(m["type"], "number");
        EXPECT_EQ(m["value"], 1234.5);
        EXPECT_EQ(m["format"], "#,##0.00\"р.\"");
        EXPECT_EQ(m["borders"][3], xlsx ? json("dashed") : json(3));
        json t = j["cells"]["2,1"];
        EXPECT_EQ(t["type"], "text");
        EXPECT_EQ(t["value"], "12345");
        EXPECT_EQ(t["format"], "@");
        EXPECT_EQ(t["wrap"], true);
        EXPECT_EQ(t["rotation"], 45);
        EXPECT_EQ(j["cells"]["3,3"]["value"], -0.25);
        EXPECT_NEAR(j["margins"][0].get<double>(), 0.8, 1e-9);
        EXPECT_NEAR(j["margins"][2].get<double>(), 1.0, 1e-9);
        EXPECT_EQ(j["scale"], 80);
        EXPECT_EQ(j["portrait"], false);
        // The paper size is not set, so the default code 9 must be written.
        EXPECT_EQ(j["paper"], 9);
        if (xlsx) {
            EXPECT_NEAR(j["colwidths"]["0"].get<double>(), 70 * 35 / 256.0, 0.1);
            EXPECT_NEAR(j["rowheights"]["0"].get<double>(), 18 / 1.4, 0.01);
        } else {
            EXPECT_EQ(j["colwidths"]["0"], 70 * 35);
            EXPECT_EQ(j["colwidths"]["3"], 30 * 35);
            EXPECT_EQ(j["rowheights"]["0"], 257);  // twips
        }
    }
}

TEST(XlsWriter, SameWorkbookGivesSameBytes) {
    // Two separately built fixtures must give identical bytes, so the output depends only on the
    // workbook.
    EXPECT_EQ(WriteBiff8(Fixture()), WriteBiff8(Fixture()));
}

// Over 8 MB the allocation table needs more than the 109 sectors the header lists; the shared
// strings run over many CONTINUE records, one text of 20,000 characters among them.
TEST(XlsWriter, LargeWorkbookWithLongTextReadsBackWhole) {
    // 29,000 rows of 8 cells, half texts with distinct values, push the shared strings and the
    // file past 8 MB.
    zentra::testing::TempDir dir;
    Workbook book;
    Sheet& s = book.AddSheet("Большой");
    std::string longText;
    for (int i = 0; i < 20000; ++i)
        longText += (i % 7 == 0) ? "ж" : "x";
    const int rows = 29000;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 8; ++c) {
            if (c % 2)
                s.SetNumber(r, c, r * 10 + c);
            else
                s.SetText(r, c, "Строка " + std::to_string(r) + " столбец " + std::to_string(c));
        }
    }
    s.SetText(rows, 0, longText);
    // SetText cuts this to kMaxTextLength (32,767) characters, as the last check expects.
    s.SetText(rows, 1, std::string(40000, 'y'));
    std::string bytes = WriteBiff8(book);
    ASSERT_GT(bytes.size(), 8u * 1000 * 1000);
    // Offset 72 holds the low byte of the header's DIFAT sector count, which stays zero while 109
    // table sectors suffice.
    EXPECT_GT(uint8_t(bytes[72]), 0) << "the header counts DIFAT sectors";
    SaveBytes(dir.path() / "big.xls", bytes);
    // Row 28,999 is the last numbered row; row 29,000 holds the two long texts, and only the
    // listed cells are read back.
    const std::string last = std::to_string(rows - 1), lastText = std::to_string(rows);
    json j = ReadBack(dir.path() / "big.xls",
                      "0,0 " + last + ",6 " + last + ",7 " + lastText + ",0 " + lastText + ",1");
    ASSERT_TRUE(j.contains("cells"));
    EXPECT_EQ(j["nrows"], rows + 1);
    EXPECT_EQ(j["cells"]["0,0"]["value"], "Строка 0 столбец 0");
    EXPECT_EQ(j["cells"][std::to_string(rows - 1) + ",6"]["value"],
              "Строка " + std::to_string(rows - 1) + " столбец 6");
    // (29,000 − 1) × 10 + 7 = 289,997.
    EXPECT_EQ(j["cells"][std::to_string(rows - 1) + ",7"]["value"], (rows - 1) * 10 + 7);
    EXPECT_EQ(j["cells"][std::to_string(rows) + ",0"]["value"], longText);
    EXPECT_EQ(j["cells"][std::to_string(rows) + ",1"]["value"].get<std::string>().size(),
              size_t(kMaxTextLength));
}

TEST(XlsWriter, WideSheetRefusedByXlsAndWrittenAsXlsx) {
    zentra::testing::TempDir dir;
    Workbook book;
    Sheet& s = book.AddSheet("Широкий");
    // 300 columns exceed the 256 that BIFF8 allows, while ".xlsx" allows 16,384.
    for (int c = 0; c < 300; ++c)
        s.SetNumber(0, c, c);
    try {
        WriteBiff8(book);
        // FAIL() returns from the test, so this line is reached only when no XlsError was thrown.
        FAIL() << "a 300-column sheet was written as .xls";
    } catch (const XlsError& e) {
        EXPECT_NE(std::string(e.what()).find("256"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find(".xlsx"), std::string::npos);
    }
    WriteXlsx(book, dir.path() / "wide.xlsx");
    json j = ReadBack(dir.path() / "wide.xlsx");
    EXPECT_EQ(j["ncols"], 300);
    EXPECT_EQ(j["cells"]["0,299"]["value"], 299);
}

TEST(XlsWriter, EmptyWorkbookReadsBack) {
    zentra::testing::TempDir dir;
    Workbook book;
    book.AddSheet("Пусто");
    SaveBytes(dir.path() / "e.xls", WriteBiff8(book));
    json j = ReadBack(dir.path() / "e.xls");
    // A sheet with no cells still reads back, with zero rows and its name.
    EXPECT_EQ(j["nrows"], 0);
    EXPECT_EQ(j["sheet"], "Пусто");
}

TEST(XlsWorkbook, SheetNamesAndTextsKeepExcelLimits) {
    // Each of the seven refused characters becomes '_'.
    EXPECT_EQ(SafeSheetName("a/b:c*d?e[f]g\\h"), "a_b_c_d_e_f_g_h");
    EXPECT_EQ(Utf8Length(SafeSheetName(std::string(40, 'z'))), 31u);
    EXPECT_EQ(SafeSheetName(""), "Sheet1");
    // Each "ж" is two bytes, so the prefix is 4 bytes long.
    EXPECT_EQ(Utf8Prefix("жжж", 2), "жж");
    Workbook book;
    Sheet& s = book.AddSheet("x");
    s.SetText(0, 0, std::string(40000, 'a'));
    // The second write to (0, 0) replaces the first, so Cells() holds one cell.
    s.SetText(0, 0, "replaced");
    ASSERT_EQ(s.Cells().size(), 1u);
    EXPECT_EQ(s.Cells()[0].Text, "replaced");
}
