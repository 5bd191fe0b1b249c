// Quick table and tree reports: the layout arithmetic, the table and tree built from sources
// handed over as handles, the state of the object around a build, failures in the middle of a
// build, and a paginated PDF read back by pdftotext.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builtin_sources.h"
#include "generate_report.h"
#include "grid_stream.h"
#include "kelvo_grid.h"
#include "quick_report.h"
#include "support/test_support.h"
#include "text/cp1251.h"

namespace fs = std::filesystem;
namespace ka = kelvo::automation;
namespace zr = zentra::report;
namespace zt = zentra::text;
using kvauto::Object;
using kvauto::Variant;

namespace {

// Converts the grid's cp1251 text to UTF-8 so it can be compared with the UTF-8 literals in these
// tests; Cp goes the other way for values handed to the report.
std::string U8(const std::string& cp1251) {
    return zt::cp1251ToUtf8(cp1251);
}
std::string Cp(const std::string& utf8) {
    return zt::utf8ToCp1251(utf8);
}

// A data set in memory that records what the report does to it and can fail on request.
class RecordingTable {
  public:
    // One column of the in-memory table: its name, matched case-blind by find_field, and a KV_FT_
    // type reported by field_type and used by is_blob.
    struct Field {
        std::string name;
        int type;
    };
    // Fills the callback table with captureless lambdas; each gets self back and casts it with
    // Self, so the object must stay where it is while the report holds Source() or its handle.
    RecordingTable(std::vector<Field> fields, std::vector<std::vector<std::string>> rows)
        : fields_(std::move(fields)), rows_(std::move(rows)) {
        s_.self = this;
        // Names are compared after conversion to cp1251, so Cyrillic names match regardless of
        // case too; an unknown name gives -1.
        s_.find_field = [](void* s, const char* n) {
            auto* t = Self(s);
            for (size_t k = 0; k < t->fields_.size(); ++k)
                if (zt::equalsNoCase(Cp(t->fields_[k].name), Cp(n))) return static_cast<int>(k);
            return -1;
        };
        s_.field_type = [](void* s, int f) { return Self(s)->fields_[f].type; };
        s_.display_text = [](void* s, int f) { return Self(s)->Cell(f); };
        s_.text_value = [](void* s, int f) { return Self(s)->Cell(f); };
        // atof of the cell text, so an empty or non-numeric cell counts as 0 in a total.
        s_.float_value = [](void* s, int f) { return std::atof(Self(s)->Cell(f)); };
        s_.is_blob = [](void* s, int f) { return Self(s)->fields_[f].type == KV_FT_MEMO ? 1 : 0; };
        // On a closed table it fails before handing out a mark, so no free_mark is owed; otherwise
        // the mark is 1000 + cursor and the live-mark count rises, which the tests expect back at
        // 0 after a build.
        s_.get_mark = [](void* s, int64_t* m) {
            auto* t = Self(s);
            if (t->closed) return 1;
            *m = 1000 + t->cursor;
            t->marks++;
            t->log.push_back("mark");
            return 0;
        };
        // Decodes the mark made by get_mark: with the caller at cursor 2 the mark is 1002, and
        // goto_mark puts the cursor back on 2.
        s_.goto_mark = [](void* s, int64_t m) {
            Self(s)->cursor = static_cast<int>(m - 1000);
            Self(s)->log.push_back("goto");
            return 0;
        };
        s_.free_mark = [](void* s, int64_t) {
            Self(s)->marks--;
            Self(s)->log.push_back("free");
        };
        // disabled counts nesting; tests expect it back at 0 after every build, failed or not,
        // meaning each disable was matched by an enable.
        s_.disable_controls = [](void* s) {
            Self(s)->disabled++;
            Self(s)->log.push_back("disable");
        };
        s_.enable_controls = [](void* s) {
            Self(s)->disabled--;
            Self(s)->log.push_back("enable");
        };
        // Both moves set the cursor even on a closed table and then report failure with 1.
        s_.first = [](void* s) {
            Self(s)->cursor = 0;
            return Self(s)->closed ? 1 : 0;
        };
        s_.last = [](void* s) {
            Self(s)->cursor = static_cast<int>(Self(s)->rows_.size()) - 1;
            return Self(s)->closed ? 1 : 0;
        };
        // cursor + 1 is the 1-based number of the current record: with failAtNext 2, next succeeds
        // from record 1 and fails when leaving record 2, so records 1 and 2 are the ones read.
        s_.next = [](void* s) {
            auto* t = Self(s);
            if (t->cursor + 1 == t->failAtNext) return 1;
            t->cursor++;
            return 0;
        };
        // True once the cursor passes the last row; for an empty table it is true straight after
        // first().
        s_.eof = [](void* s) {
            return Self(s)->cursor >= static_cast<int>(Self(s)->rows_.size()) ? 1 : 0;
        };
        // The text depends on the state, so tests can tell a closed table from a failed next by
        // searching the error message.
        s_.last_error = [](void* s) {
            return Self(s)->closed ? "the data set is closed" : "the connection was lost";
        };
    }
    // The handle is released only if Handle() ever made one.
    ~RecordingTable() {
        if (handle) kv_handle_free(handle);
    }
    // Registers the callback table as a data-set handle on first use; later calls return the same
    // number.
    int32_t Handle() {
        if (!handle) handle = kv_handle_new(&s_, KV_HANDLE_DATASET);
        return handle;
    }
    const KvDataSetSource& Source() const { return s_; }

    // Starts on the third record, not the first or last, so a test can see the report put the
    // caller's position back.
    int cursor = 2;       // where the caller's cursor stands before the report
    int failAtNext = -1;  // next() from this record number (1-based) fails
    bool closed = false;
    int marks = 0, disabled = 0;
    int32_t handle = 0;
    std::vector<std::string> log;

  private:
    static RecordingTable* Self(void* s) { return static_cast<RecordingTable*>(s); }
    // A cursor outside the rows reads as an empty cell instead of indexing past the vector.
    const char* Cell(int f) const {
        if (cursor < 0 || cursor >= static_cast<int>(rows_.size())) return "";
        return rows_[cursor][f].c_str();
    }
    std::vector<Field> fields_;
    std::vector<std::vector<std::string>> rows_;
    // Value-initialised, so every callback the constructor does not set stays null.
    KvDataSetSource s_{};
};

// The dialog that answers with what it is told, counting how often it was asked.
class ScriptedOptions : public ka::IQuickOptionsUi {
  public:
    bool accept = true;
    int asked = 0;
    // Ignores the options it is given, so the build goes on with the layout it already had; a
    // false answer plays a cancelled dialog.
    bool Ask(ka::QuickOptions&, bool) override {
        ++asked;
        return accept;
    }
};

// Collects each caption and text instead of showing them, so tests can check what a user would
// have seen.
class RecordingBox : public ka::IQuickMessages {
  public:
    std::vector<std::pair<std::string, std::string>> shown;
    void ShowError(const std::string& caption, const std::string& text) override {
        shown.emplace_back(caption, text);
    }
};

// The layout the builder tests share: a fixed title, font and timestamp keep the header rows
// predictable, and fontSize feeds the width factor.
ka::QuickLayout Layout(int fontSize = 10) {
    ka::QuickLayout l;
    l.Options.Title = Cp("Отчет: \"Товары\"");
    l.Options.FontName = "ARIAL";
    l.Options.FontSize = fontSize;
    l.Now = "01.02.2026 10:00:00";
    return l;
}

// Reads a cell's text as UTF-8 for comparison.
std::string Text(zr::TKelvoGrid& g, int c, int r) {
    return U8(g.GetCell(c, r).Text());
}

// Runs a shell command and returns its whole standard output, read in 4096-byte chunks until fread
// returns 0; pclose is the deleter.
std::string Shell(const std::string& cmd) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p.get())) > 0)
        out.append(buf.data(), n);
    return out;
}

}  // namespace

// F = FontSize / 9 to the nearest integer: sizes 1-4 give 0 (every width becomes the default).
TEST(QuickLayoutArithmetic, FontFactor) {
    // Size and expected factor: 13 / 9 is about 1.44 and gives 1, 14 / 9 is about 1.56 and gives
    // 2, 72 / 9 gives 8.
    const std::pair<int, int> cases[] = {{1, 0},  {4, 0},  {5, 1},  {9, 1},  {10, 1},
                                         {13, 1}, {14, 2}, {22, 2}, {23, 3}, {72, 8}};
    for (auto [size, f] : cases)
        EXPECT_EQ(ka::FontFactor(size), f) << size;
}

// The title joins the columns that fit into 500 pixels, up to the one that crosses them.
TEST(QuickLayoutArithmetic, TitleJoin) {
    // join is the last column the title spans: widths times F are added until the sum passes 500,
    // that column included, so 80, 250 and 200 reach 530 at index 2; with F 0 the sum never grows
    // and the title spans every column, and an empty list gives 0.
    struct Case {
        std::vector<int32_t> widths;
        int factor, join;
    } cases[] = {
        {{200, 200}, 1, 1},      {{200, 200, 200}, 1, 2},
        {{600}, 1, 0},           {{}, 1, 0},
        {{100, 100}, 2, 1},      {{200, 200}, 2, 1},
        {{300, 300, 300}, 0, 2}, {{80, 250, 200, 60}, 1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ka::TitleJoinColumn(c.widths, c.factor), c.join)
            << c.widths.size() << " columns, F " << c.factor;
}

// The size box's text: a whole number, else 9.
TEST(QuickLayoutArithmetic, FontSizeFromTheDialog) {
    // Only a plain digit string counts; empty text, letters, a decimal point or a leading space
    // all give 9.
    const std::pair<const char*, int> cases[] = {{"10", 10},  {"72", 72}, {"", 9}, {"abc", 9},
                                                 {"10.5", 9}, {" 12", 9}, {"3", 3}};
    for (auto [text, size] : cases)
        EXPECT_EQ(ka::FontSizeFromText(text), size) << text;
}

TEST(QuickLayoutArithmetic, DefaultFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Отчет: \"Товары\"", "Товары"},
        {"  Остатки на складе ", "Остатки на складе"},
        {"Отчет: Заказы 1/2: \"A\\B\"", "Заказы 1_2_ A_B"},
        {"Счет <*?|>", "Счет _____"},
        {"\"\"", "Отчет"},
        {"..", "Отчет"},
    };
    for (auto [title, name] : cases)
        EXPECT_EQ(U8(ka::DefaultFileBase(Cp(title))), name) << title;
}

// One column per field type: alignment, data format and whether it is summed.
TEST(QuickTableReport, FieldTypesAlignFormatAndSum) {
    // align and valign are the numeric codes the cells report, format is the expected data format,
    // and sum is the expected text in the totals row.
    struct Case {
        int type;
        const char* a;
        const char* b;
        uint8_t align, valign;
        const char* format;
        const char* sum;  // null: not summed
    } cases[] = {
        {KV_FT_STRING, "abc", " x ", 0, 0, "", nullptr},
        {KV_FT_SMALLINT, "1", "2", 1, 0, "", nullptr},
        {KV_FT_INTEGER, "10", "32", 1, 0, "", "42,00"},
        {KV_FT_WORD, "5", "6", 1, 0, "", nullptr},
        {KV_FT_FLOAT, "1.25", "2.5", 1, 0, "# ##0.00", "3,75"},
        {KV_FT_CURRENCY, "100", "0.5", 1, 0, "# ##0.00", "100,50"},
        {KV_FT_BCD, "7", "8", 1, 0, "# ##0.00", "15,00"},
        {KV_FT_DATE, "01.02.2026", "02.02.2026", 0, 2, "", nullptr},
        {KV_FT_DATETIME, "01.02.2026 10:00", "", 0, 2, "", nullptr},
        {KV_FT_MEMO, "long\r\ntext", "m", 0, 0, "", nullptr},
    };
    // Column 0 is the string field FNAME, then one column per case named F1, F2 and so on; the
    // grid holds the date in row 0, the title in row 1, column titles in row 2, the two records in
    // rows 3 and 4 and totals in row 5.
    std::vector<RecordingTable::Field> fields{{"FNAME", KV_FT_STRING}};
    std::vector<std::vector<std::string>> rows{{"first"}, {"second"}};
    std::vector<ka::QuickColumn> cols{{"Name", "FNAME", 100, {}}};
    for (const auto& c : cases) {
        const std::string name = "F" + std::to_string(fields.size());
        fields.push_back({name, c.type});
        rows[0].push_back(c.a);
        rows[1].push_back(c.b);
        cols.push_back({"T", name, 60, {}});
    }
    RecordingTable t(fields, rows);
    zr::TKelvoGrid g;
    ka::BuildTableReport(g, t.Source(), cols, Layout());
    // The string column is not summed, so its totals cell carries the label.
    EXPECT_EQ(Text(g, 0, 3), "first");
    // Case KV_FT_STRING's second value " x " sits in column 1, row 4.
    EXPECT_EQ(Text(g, 1, 4), "x") << "display texts are trimmed";
    EXPECT_EQ(Text(g, 0, 5), "Итоги: ");
    // Totals use a comma and two places: 1.25 + 2.5 = 3,75 and 10 + 32 = 42,00; small integers,
    // words, dates and memos are not summed.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const int col = static_cast<int>(i) + 1;
        zr::TCellHandle cell = g.GetCell(col, 3);
        EXPECT_EQ(cell.HorzAlign(), c.align) << c.type;
        EXPECT_EQ(cell.VertAlign(), c.valign) << c.type;
        EXPECT_EQ(U8(cell.DataFormat()), c.format) << c.type;
        // Data cells get frames 0x01010101, against 0x02020202 for the thick-framed column titles.
        EXPECT_EQ(cell.Frames(), 0x01010101u);
        EXPECT_EQ(cell.GroupIndex(), 1);
        EXPECT_EQ(cell.FontSize(), 10);
        EXPECT_EQ(Text(g, col, 5), c.sum ? c.sum : "") << c.type;
        if (c.sum) {
            EXPECT_EQ(g.GetCell(col, 5).HorzAlign(), 1);
            EXPECT_TRUE(g.GetCell(col, 5).FontStyle() & zr::kFontBold);
        }
    }
    EXPECT_EQ(Text(g, 0, 0), "дата/время : 01.02.2026 10:00:00");
    EXPECT_EQ(Text(g, 0, 1), "Отчет: \"Товары\"");
    EXPECT_EQ(g.GetCell(0, 1).FontSize(), 12);
    // Column titles: thick frames, bold, centred, group 0, in the page-header group of group 1.
    EXPECT_EQ(g.GetCell(3, 2).Frames(), 0x02020202u);
    EXPECT_EQ(g.GetCell(3, 2).GroupIndex(), 0);
    ASSERT_EQ(g.HeaderGroups().size(), 1u);
    EXPECT_EQ(g.HeaderGroups()[0].FirstGroup, 0);
    EXPECT_EQ(g.HeaderGroups()[0].Groups, std::vector<uint8_t>{1});
    // The page header holds one title cell per column.
    EXPECT_EQ(g.HeaderGroups()[0].Cells.size(), cols.size());
    const int n = static_cast<int>(cols.size());
    // One extra column of width 2 after the last one carries a blank title cell;
    // PickListsAndTotals shows it is left out when totals are off.
    EXPECT_EQ(Text(g, n, 2), " ");
    EXPECT_EQ(g.ColWidth(n), 2);
    EXPECT_EQ(g.ColWidth(0), 100);
    EXPECT_GT(g.RowHeight(3 + 0), 0);
    // The memo's embedded line break makes the first record's row taller than 18.
    EXPECT_GT(g.DrawnRowHeight(3), 18) << "the memo's two lines fit the row";
    EXPECT_EQ(g.GetPageSettings().MarginLeft, 1.5);
    EXPECT_EQ(g.GetPageSettings().MarginBottom, 1.5);
    // CheckInvariants returns an empty string when the grid is consistent.
    EXPECT_EQ(g.CheckInvariants(), "");
}

// Sizes 1 to 4 give F = 0: every column then has the sheet's default width, and the title is
// laid out over them; a long title fits its row in the joined width, not in one column.
TEST(QuickTableReport, TinyFontsAndLongTitles) {
    // At size 4 F is 0: the stored width is 0, drawn as the sheet default of 70, and the zero
    // widths never pass 500, so the title spans both columns.
    RecordingTable t({{"FNAME", KV_FT_STRING}}, {{"a"}});
    zr::TKelvoGrid g;
    ka::BuildTableReport(g, t.Source(), {{"N", "FNAME", 200, {}}, {"M", "FNAME", 200, {}}},
                         Layout(4));
    EXPECT_EQ(g.ColWidth(0), 0);
    EXPECT_EQ(g.DrawnColWidth(0), 70);
    EXPECT_EQ(g.GetCell(0, 1).LastCol(), 1);

    // At size 10 F is 1 and the two columns give 250 + 250; either way the join ends at column 1,
    // the last, and the long title fits one line in that joined width.
    ka::QuickLayout l = Layout();
    l.Options.Title = Cp("Остатки товаров на складе по группам");
    zr::TKelvoGrid h;
    ka::BuildTableReport(h, t.Source(), {{"N", "FNAME", 250, {}}, {"M", "FNAME", 250, {}}}, l);
    EXPECT_EQ(h.GetCell(0, 1).LastCol(), 1);
    EXPECT_LT(h.DrawnRowHeight(1), 2 * 20) << "one line of the title";
}

// A pick list shows the text of the first matching stored value, or nothing; the first column
// summed puts its total where "Итоги: " would go; totals and frames off leave both out.
TEST(QuickTableReport, PickListsAndTotals) {
    // Three records land in rows 3 to 5 and totals in row 6; FSUM comes first and is summed: 2.5 +
    // 4 + 1 = 7,50 in place of the label.
    RecordingTable t({{"FSTATE", KV_FT_INTEGER}, {"FSUM", KV_FT_FLOAT}},
                     {{"1", "2.5"}, {"9", "4"}, {"2", "1"}});
    std::vector<ka::QuickColumn> cols{
        {"Сумма", "FSUM", 80, {}},
        {"Статус", "FSTATE", 80, {{"1", Cp("новый")}, {"2", Cp("отправлен")}}}};
    zr::TKelvoGrid g;
    ka::BuildTableReport(g, t.Source(), cols, Layout());
    EXPECT_EQ(Text(g, 1, 3), "новый");
    EXPECT_EQ(Text(g, 1, 4), "") << "no stored value 9";
    EXPECT_EQ(Text(g, 1, 5), "отправлен");
    EXPECT_EQ(g.GetCell(1, 3).HorzAlign(), 0) << "pick-list columns keep the default alignment";
    EXPECT_EQ(Text(g, 0, 6), "7,50") << "the first column's total replaces the label";
    EXPECT_EQ(Text(g, 1, 6), "") << "pick-list columns are not summed";
    EXPECT_EQ(g.GetCell(0, 6).GroupIndex(), 1);

    // Without totals the last row is the third record, row 5, and the blank title cell after the
    // last column is not written.
    ka::QuickLayout plain = Layout();
    plain.Options.Totals = plain.Options.Frames = false;
    zr::TKelvoGrid h;
    ka::BuildTableReport(h, t.Source(), cols, plain);
    EXPECT_EQ(h.LastRow(), 5);
    EXPECT_EQ(h.GetCell(0, 3).Frames(), 0u);
    EXPECT_TRUE(h.GetCell(2, 2).IsEmpty()) << "no blank title cell without totals";
}

// The walk remembers the caller's position, disables the controls, goes last then first, and
// puts everything back; an error in the middle keeps the rows built so far.
TEST(QuickTableReport, ErrorInTheMiddleRestoresTheDataSet) {
    // With failAtNext 2 the records "a" and "b" are built and the step off "b" throws; row 5 stays
    // empty.
    RecordingTable t({{"FNAME", KV_FT_STRING}}, {{"a"}, {"b"}, {"c"}, {"d"}});
    t.failAtNext = 2;
    zr::TKelvoGrid g;
    try {
        ka::BuildTableReport(g, t.Source(), {{"Name", "FNAME", 100, {}}}, Layout());
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("the connection was lost"), std::string::npos);
    }
    EXPECT_EQ(Text(g, 0, 3), "a");
    EXPECT_EQ(Text(g, 0, 4), "b");
    EXPECT_TRUE(g.GetCell(0, 5).IsEmpty());
    EXPECT_EQ(t.cursor, 2) << "back where the caller stood";
    EXPECT_EQ(t.marks, 0);
    EXPECT_EQ(t.disabled, 0);
    // Only mark, disable, goto, free and enable log; this order shows the position is restored and
    // its mark freed before the controls come back.
    EXPECT_EQ(t.log, (std::vector<std::string>{"mark", "disable", "goto", "free", "enable"}));
}

// More records than the sheet has rows: the report stops at the last row with an error.
TEST(QuickTableReport, StopsAtTheLastRowOfTheSheet) {
    // 70000 records exceed the rows the sheet can hold; the build fills up to kMaxGridIndex, then
    // throws, and the controls are still re-enabled.
    std::vector<std::vector<std::string>> rows(70000, std::vector<std::string>{"1"});
    RecordingTable t({{"FN", KV_FT_STRING}}, rows);
    zr::TKelvoGrid g;
    EXPECT_THROW(ka::BuildTableReport(g, t.Source(), {{"N", "FN", 40, {}}}, Layout()),
                 std::runtime_error);
    EXPECT_EQ(g.LastRow(), zr::kMaxGridIndex);
    EXPECT_EQ(Text(g, 0, zr::kMaxGridIndex), "1");
    EXPECT_EQ(t.disabled, 0);
}

// The object's members around a build: pick-list index checked, the column list cleared by a
// build and kept by a cancelled dialog, build errors in the box with the member successful.
class QuickMembersTest : public ::testing::Test {
  protected:
    // The report is driven through the dispatch wrapper o and reached directly through gr, which
    // plugs in the scripted dialog and box and exposes QuickColumns.
    void SetUp() override {
        gr = new ka::GenerateReport();
        o = Object(gr);
        gr->QuickOptionsUi = &dialog;
        gr->QuickMessages = &box;
        o.set("ResultFileName", Variant::Text(out));
    }
    // Invokes a method through dispatch and returns its error text only when the status is a
    // failure, so an empty result means the call succeeded.
    std::string Failure(const std::string& member, std::vector<Variant> args = {}) {
        std::string text;
        Variant r;
        const KvStatus st = o.invoke(member, KV_DISPATCH_METHOD, args, &r, &text);
        return KV_FAILED(st) ? text : "";
    }
    void AddColumns() {
        o.call("Rpt_AddColumn", {Variant::Text("Код"), Variant::Text("FID"), Variant::Int(80)});
        o.call("Rpt_AddColumn",
               {Variant::Text("Наименование"), Variant::Text("FNAME"), Variant::Int(250)});
        o.call("Rpt_AddColumn",
               {Variant::Text("Цена"), Variant::Text("FPRICE"), Variant::Int(200)});
    }
    zentra::testing::TempDir dir;
    std::string out = dir.file("q.sf");
    ka::GenerateReport* gr = nullptr;
    Object o;
    ScriptedOptions dialog;
    RecordingBox box;
    // FID is an integer and comes first, so it is summed: 1 + 2 = 3,00; FPRICE gives 2.5 + 1.25 =
    // 3,75.
    RecordingTable table{{{"FID", KV_FT_INTEGER}, {"FNAME", KV_FT_STRING}, {"FPRICE", KV_FT_FLOAT}},
                         {{"1", "Болт", "2.5"}, {"2", "Гайка", "1.25"}}};
};

TEST_F(QuickMembersTest, ColumnListClearedByABuildKeptByCancel) {
    o.call("Rpt_SetDataSet", {Variant::Int(table.Handle())});
    o.call("Rpt_SetTitle", {Variant::Text("Отчет: \"Товары\"")});
    AddColumns();
    // Three columns exist, so index 3 is past the end; -1 must fail as well, with some text.
    EXPECT_NE(
        Failure("Rpt_AddPickListItem", {Variant::Int(3), Variant::Text("1"), Variant::Text("x")})
            .find("there is no column 3"),
        std::string::npos);
    EXPECT_NE(
        Failure("Rpt_AddPickListItem", {Variant::Int(-1), Variant::Text("1"), Variant::Text("x")}),
        "");
    EXPECT_TRUE(box.shown.empty()) << "a wrong index is no build error";

    // A cancelled dialog still returns success, writes no file and keeps the columns for another
    // attempt.
    dialog.accept = false;
    EXPECT_EQ(Failure("Rpt_Create"), "");
    EXPECT_EQ(gr->QuickColumns().size(), 3u);
    EXPECT_FALSE(fs::exists(out));

    dialog.accept = true;
    EXPECT_EQ(Failure("Rpt_Create"), "");
    EXPECT_TRUE(gr->QuickColumns().empty());
    EXPECT_EQ(o.get("Rpt_DefaultFileName").toText(), "Товары");
    EXPECT_EQ(o.get("Rpt_LastError").toText(), "");
    zr::TKelvoGrid g;
    zr::LoadGridFile(g, out);
    EXPECT_EQ(Text(g, 1, 4), "Гайка");
    EXPECT_EQ(Text(g, 0, 5), "3,00") << "the integer code is the first column and summed";
    EXPECT_EQ(Text(g, 2, 5), "3,75");
    // 80 + 250 = 330 stays under 500, and the price's 200 takes it to 530, so the title spans
    // columns 0 to 2.
    EXPECT_EQ(g.GetCell(0, 1).LastCol(), 2) << "80 + 250 fits, the price crosses 500";
}

// A handle that names nothing, a closed data set, a missing field: the box says why, with the
// table caption, the member succeeds, and the document holds what was built.
TEST_F(QuickMembersTest, BuildErrorsGoToTheBox) {
    // arrange sets up one failure; AddColumns runs again for every case because each build, failed
    // or not, empties the column list.
    struct Case {
        std::function<void()> arrange;
        const char* text;
        bool header;  // whether the column titles were laid out before the error
    } cases[] = {
        {[&] { o.call("Rpt_SetDataSet", {Variant::Int(987654)}); }, "987654 is not a data set",
         false},
        {[&] {
             table.closed = true;
             o.call("Rpt_SetDataSet", {Variant::Int(table.Handle())});
         },
         "the data set is closed", true},
        {[&] {
             // Reopens the table, so this case fails only on the unknown field FNOPE, after the
             // titles were laid out.
             table.closed = false;
             o.call("Rpt_AddColumn", {Variant::Text("X"), Variant::Text("FNOPE"), Variant::Int(9)});
         },
         "no field \"FNOPE\"", true},
    };
    for (auto& c : cases) {
        box.shown.clear();
        AddColumns();
        c.arrange();
        // A failed build still returns success: the error goes to the box and Rpt_LastError, and
        // the file holds the partial document.
        EXPECT_EQ(Failure("Rpt_Create"), "") << c.text;
        ASSERT_EQ(box.shown.size(), 1u) << c.text;
        EXPECT_EQ(box.shown[0].first, "Ошибка быстрой печати.");
        EXPECT_NE(box.shown[0].second.find(c.text), std::string::npos) << box.shown[0].second;
        EXPECT_NE(o.get("Rpt_LastError").toText().find(c.text), std::string::npos);
        EXPECT_TRUE(gr->QuickColumns().empty());
        zr::TKelvoGrid g;
        zr::LoadGridFile(g, out);
        EXPECT_EQ(Text(g, 1, 2), c.header ? "Наименование" : "") << "the partial document";
        EXPECT_EQ(table.disabled, 0);
        EXPECT_EQ(table.marks, 0);
    }
}

// A tree with two levels: placement 0 columns go into the tree text, placement 3 columns get
// their own, hidden and other placements are not printed; values are found case-blind.
TEST(QuickTreeReport, TwoLevels) {
    // Shown columns are the tree text, captioned with the tree's caption, then FCOUNT and fnote;
    // the hidden column and the placement 1 column are dropped, and "fid" or "FNOTE" still find
    // their columns.
    ka::JsonTree tree = ka::JsonTree::FromText(R"({
      "caption": "Группа",
      "columns": [
        {"caption": "Код", "field": "FID", "placement": 0},
        {"caption": "Товаров", "field": "FCOUNT", "placement": 3, "width": 60, "alignment": 1},
        {"caption": "Скрыт", "field": "FHIDDEN", "placement": 3, "visible": false},
        {"caption": "Иное", "field": "FNAME", "placement": 1},
        {"caption": "Примечание", "field": "fnote", "placement": 3, "width": 100, "alignment": 2}
      ],
      "nodes": [
        {"values": {"fid": 1, "FCOUNT": 12, "FNOTE": "крепёж"},
         "children": [{"values": {"FID": 11, "FCOUNT": 5}}, {"values": {"FID": 12}}]},
        {"values": {"FID": 2, "FCOUNT": null}}
      ]})");
    zr::TKelvoGrid g;
    // Size 18 gives F = 2, which doubles the given widths.
    ka::QuickLayout l = Layout(18);
    ka::BuildTreeReport(g, tree.Source(), l);
    EXPECT_EQ(Text(g, 0, 2), "Группа");
    EXPECT_EQ(Text(g, 1, 2), "Товаров");
    EXPECT_EQ(Text(g, 2, 2), "Примечание");
    EXPECT_EQ(g.ColWidth(0), 400);
    EXPECT_EQ(g.ColWidth(1), 120) << "F = 2 at 18 points";
    EXPECT_EQ(g.ColWidth(3), 2);
    // First-level text has one leading space and second-level text seven; a null or absent value
    // prints as empty.
    const std::vector<std::array<std::string, 3>> rows = {
        {" 1", "12", "крепёж"}, {"       11", "5", ""}, {"       12", "", ""}, {" 2", "", ""}};
    for (size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Text(g, c, 3 + static_cast<int>(i)), rows[i][c]) << i << "," << c;
    EXPECT_EQ(g.GetCell(1, 3).HorzAlign(), 1);
    EXPECT_EQ(g.GetCell(2, 3).HorzAlign(), 2);
    EXPECT_EQ(g.GetCell(0, 4).Frames(), 0x01010101u);
    EXPECT_TRUE(g.GetCell(0, 1).IsJoined() == false);
    // The four nodes fill rows 3 to 6, each parent before its children.
    EXPECT_EQ(g.LastRow(), 6);
    EXPECT_EQ(g.HeaderGroups()[0].Cells.size(), 3u);
}

// A tree whose node contains itself ends with a clear error instead of running forever.
TEST(QuickTreeReport, CycleIsStoppedByTheDepthLimit) {
    // Every node has one child, node 1 itself, so the walk goes on descending until the depth
    // limit stops it.
    KvTreeSource s{};
    s.column_count = [](void*) { return 0; };
    s.caption = [](void*) { return "loop"; };
    s.child_count = [](void*, int64_t) { return 1; };
    s.child = [](void*, int64_t, int, int64_t* out) {
        *out = 1;
        return 0;
    };
    s.level = [](void*, int64_t) { return 1; };
    s.value = [](void*, int64_t, const char*) { return ""; };
    s.last_error = [](void*) { return ""; };
    zr::TKelvoGrid g;
    try {
        ka::BuildTreeReport(g, s, Layout());
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("deeper than 256 levels"), std::string::npos);
    }
    // Rows 0 to 2 are the header, then one row per level until the limit.
    EXPECT_EQ(g.LastRow(), 2 + ka::kMaxTreeDepth);
}

// CSV columns are typed by their content; quoted fields keep commas, quotes and line breaks;
// malformed files are refused with the line.
TEST(QuickSources, CsvTypesAndErrors) {
    // Types come from content: FPRICE's quoted "1,25" still reads as a float, and the empty FQTY
    // in the second record leaves that column an integer.
    ka::CsvDataSet ds = ka::CsvDataSet::FromText(
        "\xEF\xBB\xBF"
        "FNUMBER,FNAME,FPRICE,FQTY\r\n"
        "1,\"Болт, М6\",2.50,3\r\n"
        "2,\"Гайка \"\"А\"\"\",\"1,25\",\r\n"
        "-3,\"две\nстроки\",7,10\n");
    EXPECT_EQ(ds.RowCount(), 3u);
    EXPECT_EQ(ds.Type(0), KV_FT_INTEGER);
    EXPECT_EQ(ds.Type(1), KV_FT_STRING);
    EXPECT_EQ(ds.Type(2), KV_FT_FLOAT);
    EXPECT_EQ(ds.Type(3), KV_FT_INTEGER) << "an empty value fits any type";
    const KvDataSetSource& s = ds.Source();
    EXPECT_EQ(s.find_field(s.self, "fprice"), 2);
    EXPECT_EQ(s.find_field(s.self, "nope"), -1);
    // first and then next put the cursor on the second record.
    s.first(s.self);
    s.next(s.self);
    EXPECT_STREQ(s.display_text(s.self, 1), "Гайка \"А\"");
    EXPECT_DOUBLE_EQ(s.float_value(s.self, 2), 1.25);
    s.next(s.self);
    EXPECT_STREQ(s.display_text(s.self, 1), "две\nстроки");

    // Each bad input and a fragment its error message must contain.
    const std::pair<const char*, const char*> bad[] = {
        {"", "no header row"},
        {"A,B\n1\n", "line 2: 1 fields"},
        {"A\n\"open\n", "not closed"},
        {"A\n\xFF\n", "not UTF-8"},
    };
    for (auto [text, why] : bad) {
        try {
            ka::CsvDataSet::FromText(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
    // JSON shapes refused: a top-level array, nodes that are not a list, values that are not an
    // object, a width that is not a number, and truncated text.
    for (const char* text : {"[1]", "{\"nodes\": 5}", "{\"nodes\": [{\"values\": [1]}]}",
                             "{\"columns\": [{\"width\": \"x\"}]}", "{"}) {
        EXPECT_THROW(ka::JsonTree::FromText(text), std::runtime_error) << text;
    }
    // 2000 nested, unclosed levels must be refused with an exception.
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += "{\"nodes\":[";
    EXPECT_THROW(ka::JsonTree::FromText(deep), std::runtime_error);
}

#ifdef KELVO_AUTOMATION_QT
// A 300-row table as a PDF: every page starts with the column titles, the last one shows the
// totals.
TEST(QuickTablePdf, ColumnTitlesOnEveryPage) {
    // Codes 1 to 300 total 45150 and prices i + 0.5 total 45300, so both totals must appear on the
    // last page.
    zentra::testing::TempDir dir;
    std::string csv = "FNUMBER,FNAME,FPRICE\n";
    for (int i = 1; i <= 300; ++i)
        csv += std::to_string(i) + ",Товар номер " + std::to_string(i) + "," + std::to_string(i) +
               ".5\n";
    std::ofstream(dir.file("p.csv")) << csv;
    Object o(new ka::GenerateReport());
    const int32_t h = o.call("Rpt_OpenCsv", {Variant::Text(dir.file("p.csv"))}).toInt();
    o.call("Rpt_SetDataSet", {Variant::Int(h)});
    o.call("Rpt_SetTitle", {Variant::Text("Прайс")});
    o.call("Rpt_AddColumn", {Variant::Text("Код"), Variant::Text("FNUMBER"), Variant::Int(80)});
    o.call("Rpt_AddColumn",
           {Variant::Text("Наименование"), Variant::Text("FNAME"), Variant::Int(250)});
    o.call("Rpt_AddColumn", {Variant::Text("Цена"), Variant::Text("FPRICE"), Variant::Int(120)});
    o.set("ResultFileName", Variant::Text(dir.file("p.pdf")));
    o.call("Rpt_Create");
    EXPECT_EQ(o.get("Rpt_LastError").toText(), "");
    // pdfinfo's "Pages:" line; the number after the colon is read with atoi.
    const std::string pages = Shell("pdfinfo '" + dir.file("p.pdf") + "' | grep Pages");
    const int count = std::atoi(pages.substr(pages.find(':') + 1).c_str());
    ASSERT_GE(count, 3) << pages;
    for (int p = 1; p <= count; ++p) {
        // Extracts one page at a time to standard output, keeping the layout so each page's own
        // header row can be checked.
        const std::string text = Shell("pdftotext -layout -f " + std::to_string(p) + " -l " +
                                       std::to_string(p) + " '" + dir.file("p.pdf") + "' -");
        EXPECT_NE(text.find("Наименование"), std::string::npos) << "page " << p << "\n" << text;
        EXPECT_NE(text.find("Цена"), std::string::npos) << "page " << p;
        if (p == count) {
            EXPECT_NE(text.find("45150,00"), std::string::npos) << text;
            EXPECT_NE(text.find("45300,00"), std::string::npos) << text;
            EXPECT_NE(text.find("Товар номер 300"), std::string::npos);
        }
    }
}
#endif
