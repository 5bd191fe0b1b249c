// Cutting sheets into pages: bands of rows, page breaks, repeated headers, fixed columns across,
// hidden rows, scale, refused settings, and the running titles.
#include <gtest/gtest.h>

#include "document/kelvo_grid.h"
#include "document/view/paging.h"
#include "document/view/paper.h"
#include "text/cp1251.h"

using namespace zentra::report;
using zentra::text::cp1251ToUtf8;
using zentra::text::utf8ToCp1251;

namespace {

// On A4 portrait with the default margins the content is 642.6 x 933.66 sheet pixels: nine
// default columns (advance 69) across, 54 default rows (advance 17) down.
TPageGeometry a4() {
    // Default TPageSettings give A4 portrait with the default margins, measured in sheet pixels.
    return PageGeometryOf(TPageSettings{});
}

// A sheet of cols x rows cells; every cell of a row carries the row's group.
void fill(TKelvoGrid& g, int cols, int rows, int group = -1, int firstRow = 0) {
    // Fills the rows firstRow to firstRow + rows - 1. The group defaults to -1 for tests that set
    // up no header groups.
    for (int r = firstRow; r < firstRow + rows; ++r)
        for (int c = 0; c < cols; ++c) {
            TCellData& cell = g.CreateCell(c, r);
            cell.Text = "x";
            cell.GroupIndex = static_cast<int16_t>(group);
        }
}

// The expected first and last column and row of one page, all inclusive.
struct Span {
    int firstCol, lastCol, firstRow, lastRow;
};

// On a count mismatch the ASSERT stops the check and prints the pages as JSON. Otherwise each
// page's four bounds are compared.
void expectSpans(const std::vector<TPrintPageData>& pages, const std::vector<Span>& want) {
    ASSERT_EQ(pages.size(), want.size()) << PagesToJson(pages);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(pages[i].FirstCol, want[i].firstCol) << "page " << i;
        EXPECT_EQ(pages[i].LastCol, want[i].lastCol) << "page " << i;
        EXPECT_EQ(pages[i].FirstRow, want[i].firstRow) << "page " << i;
        EXPECT_EQ(pages[i].LastRow, want[i].lastRow) << "page " << i;
    }
}

// Only three columns hold text, but the page runs to column 8. Nine columns of 69 take 621 of
// 642.6 pixels, and a tenth would need 690. Down, the page stops at the last used row, 4.
TEST(Paging, SmallSheetIsOnePageFilledOutToThePageWidth) {
    TKelvoGrid g;
    fill(g, 3, 5);
    expectSpans(ComputePages(g, a4()), {{0, 8, 0, 4}});
}

// A sheet with no cells gives no pages at all.
TEST(Paging, EmptySheetHasNoPages) {
    TKelvoGrid g;
    EXPECT_TRUE(ComputePages(g, a4()).empty());
}

// 54 rows of 17 take 918 of 933.66 pixels, and 55 would need 935. So 120 rows fall into the bands
// 0-53, 54-107 and 108-119.
TEST(Paging, LongSheetIsCutIntoBandsOfRows) {
    TKelvoGrid g;
    fill(g, 2, 120);
    expectSpans(ComputePages(g, a4()), {{0, 8, 0, 53}, {0, 8, 54, 107}, {0, 8, 108, 119}});
}

// All 30 rows would fit one page, yet the break at row 10 starts the second page there.
TEST(Paging, NewPageStartsAPageWhereTheRowWouldStillFit) {
    TKelvoGrid g;
    fill(g, 2, 30);
    g.PageBreaks().push_back(10);
    expectSpans(ComputePages(g, a4()), {{0, 8, 0, 9}, {0, 8, 10, 29}});
}

// Row 10 has height 1, which hides it, but the break on it still starts the next page at row 10.
TEST(Paging, BreakOnAHiddenRowStillCounts) {
    TKelvoGrid g;
    fill(g, 2, 30);
    g.SetRowHeight(10, 1);
    g.PageBreaks().push_back(10);
    expectSpans(ComputePages(g, a4()), {{0, 8, 0, 9}, {0, 8, 10, 29}});
}

// Rows 10-19 and columns 2-4 get size 1 and are hidden.
TEST(Paging, HiddenRowsAndColumnsTakeNoRoom) {
    TKelvoGrid g;
    fill(g, 12, 60);
    for (int r = 10; r < 20; ++r)
        g.SetRowHeight(r, 1);
    for (int c = 2; c < 5; ++c)
        g.SetColWidth(c, 1);
    // 50 visible rows fit one band; three hidden columns give room for three more.
    expectSpans(ComputePages(g, a4()), {{0, 11, 0, 59}});
}

// A header (group 0 on rows 0-1) above a table of group 1 spanning three pages.
TEST(Paging, HeaderRepeatsOnLaterPagesButIsPrintedOnceOnTheFirst) {
    // Rows 0-1 are the header (group 0), rows 2-149 the table (group 1). The THeaderGroup names
    // the header's group, the groups it repeats over, and the header cells as (column, row).
    TKelvoGrid g;
    fill(g, 2, 2, 0);
    fill(g, 2, 148, 1, 2);
    THeaderGroup h;
    h.FirstGroup = 0;
    h.Groups = {1};
    h.Cells = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    g.HeaderGroups().push_back(h);
    auto pages = ComputePages(g, a4());
    // The second page loses two rows' room (34 pixels) to the header.
    expectSpans(pages, {{0, 8, 0, 53}, {0, 8, 54, 105}, {0, 8, 106, 149}});
    // The first page prints the header in its own rows, so nothing is repeated there.
    EXPECT_TRUE(pages[0].Headers.empty());
    for (size_t p = 1; p < 3; ++p) {
        ASSERT_EQ(pages[p].Headers.size(), 1u) << "page " << p;
        // The repeated header is placed at the continuing page's first row.
        EXPECT_EQ(pages[p].Headers[0].Row, pages[p].FirstRow);
        EXPECT_EQ(pages[p].Headers[0].FirstGroup, 0);
        EXPECT_EQ(pages[p].Headers[0].Cells.size(), 4u);
    }
    // Header 0 is two default rows of 17.
    EXPECT_EQ(HeaderGroupHeight(g, 0), 34);
}

// 20 used columns with a fixed block of two columns, 138 pixels. The remaining 504.6 pixels take
// seven columns (483), but not eight (552). The last page is widened to page width like the first.
TEST(Paging, FixedColumnsRepeatOnLaterPagesAcross) {
    TKelvoGrid g;
    fill(g, 20, 30);
    g.FixedCols().push_back({0, 1, 0, 29});
    auto pages = ComputePages(g, a4());
    // Second page across: 138 pixels of fixed columns leave room for seven more.
    expectSpans(pages, {{0, 8, 0, 29}, {9, 15, 0, 29}, {16, 22, 0, 29}});
    EXPECT_TRUE(pages[0].Fixed.empty());
    // Fixed lists, by index, the FixedCols entries repeated on a page. The first page holds its
    // fixed columns in place and lists none.
    EXPECT_EQ(pages[1].Fixed, std::vector<int>{0});
    EXPECT_EQ(pages[2].Fixed, std::vector<int>{0});
}

// A 15-column header row above 100 table rows makes two bands down and two pages across each.
// Pages run across within a band, so pages 2 and 3 are the second band's two halves. The repeated
// header is split between them by the page's columns.
TEST(Paging, HeaderCellsBeyondAPageWaitForTheNextPageAcross) {
    TKelvoGrid g;
    fill(g, 15, 1, 0);
    fill(g, 15, 100, 1, 1);
    THeaderGroup h;
    h.FirstGroup = 0;
    h.Groups = {1};
    for (int c = 0; c < 15; ++c)
        h.Cells.push_back({c, 0});
    g.HeaderGroups().push_back(h);
    auto pages = ComputePages(g, a4());
    ASSERT_EQ(pages.size(), 4u);
    ASSERT_EQ(pages[2].Headers.size(), 1u);
    EXPECT_EQ(pages[2].Headers[0].Cells.size(), 9u);  // columns 0-8
    ASSERT_EQ(pages[3].Headers.size(), 1u);
    EXPECT_EQ(pages[3].Headers[0].Cells.size(), 6u);  // columns 9-14
}

TEST(Paging, ScaleAndLandscapeChangeWhatFits) {
    TKelvoGrid g;
    fill(g, 30, 10);
    TPageSettings s;
    s.Scale = 50;
    // At 50 percent each column takes half the room: 642.6 / 34.5 leaves 18 whole columns, 0-17.
    EXPECT_EQ(ComputePages(g, PageGeometryOf(s))[0].LastCol, 17);
    s.Scale = 100;
    s.Orientation = 1;  // 29.7 cm across: 1122.66 - 151.2 = 971.46 -> 14 columns
    EXPECT_EQ(ComputePages(g, PageGeometryOf(s))[0].LastCol, 13);
}

// A 2000-pixel row is taller than the 933.66 content height. It gets a page to itself, so the rows
// before and after it also end up on separate pages.
TEST(Paging, RowTallerThanThePageGetsAPageOfItsOwn) {
    TKelvoGrid g;
    fill(g, 1, 3);
    g.SetRowHeight(1, 2000);
    expectSpans(ComputePages(g, a4()), {{0, 8, 0, 0}, {0, 8, 1, 1}, {0, 8, 2, 2}});
}

// Settings to try, with the paper index, scale factor and left margin in pixels expected after a
// refused setting is replaced.
struct BadSettings {
    TPageSettings settings;
    int paper;
    double scale, marginLeftPx;
};

TEST(Paging, SettingsThatCannotMakeAPageAreReplacedWithAWarning) {
    // Builds settings from a paper index, a scale in percent and a left margin in centimetres. The
    // geometry reports the scale as a factor (100 gives 1.0) and the margin in pixels.
    auto settings = [](int paper, double scale, double margin) {
        TPageSettings s;
        s.PaperIndex = paper;
        s.Scale = scale;
        s.MarginLeft = margin;
        return s;
    };
    // Each case spoils one value: a paper index out of the list's range, a zero or negative scale,
    // or a left margin that is too wide or negative. Every case falls back to paper 7, scale 1.0
    // and a 2 cm margin.
    const BadSettings cases[] = {
        {settings(99, 100, 2), 7, 1.0, 2 * kPixelsPerCm},
        {settings(-1, 100, 2), 7, 1.0, 2 * kPixelsPerCm},
        {settings(7, 0, 2), 7, 1.0, 2 * kPixelsPerCm},
        {settings(7, -5, 2), 7, 1.0, 2 * kPixelsPerCm},
        {settings(7, 100, 18.5), 7, 1.0, 2 * kPixelsPerCm},  // 0.5 cm of paper left
        {settings(7, 100, -1), 7, 1.0, 2 * kPixelsPerCm},
    };
    for (const BadSettings& c : cases) {
        std::vector<std::string> warnings;
        TPageGeometry geo = PageGeometryOf(c.settings, &warnings);
        EXPECT_EQ(geo.PaperIndex, c.paper);
        EXPECT_DOUBLE_EQ(geo.Scale, c.scale);
        EXPECT_DOUBLE_EQ(geo.MarginLeft, c.marginLeftPx);
        // Each case yields exactly one warning, and PageSettingsAcceptable refuses the same
        // settings.
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_FALSE(PageSettingsAcceptable(c.settings));
    }
    // The defaults add no warning and are accepted.
    std::vector<std::string> none;
    PageGeometryOf(TPageSettings{}, &none);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(PageSettingsAcceptable(TPageSettings{}));
}

// 78 entries. The list index is not the paper code: index 3 has code 5 and index 61 has code 66.
// A4 sits at index 7, the paper the refused settings fall back to. Widths are held in both inches
// and millimetres.
TEST(Paper, ListHoldsTheKnownSizes) {
    auto papers = PaperFormats();
    ASSERT_EQ(papers.size(), 78u);
    EXPECT_STREQ(papers[0].Name, "LETTER");
    EXPECT_EQ(papers[0].Code, 1);
    EXPECT_DOUBLE_EQ(papers[0].WidthIn, 8.5);
    EXPECT_STREQ(papers[1].Name, "TABLOID");
    EXPECT_DOUBLE_EQ(papers[1].WidthMm, 279);
    EXPECT_DOUBLE_EQ(papers[1].HeightMm, 432);
    EXPECT_EQ(papers[3].Code, 5);
    EXPECT_DOUBLE_EQ(papers[3].HeightMm, 356);
    EXPECT_STREQ(papers[7].Name, "A4");
    EXPECT_DOUBLE_EQ(papers[7].WidthIn, 210 / 25.4);
    EXPECT_STREQ(papers[61].Name, "A2");
    EXPECT_EQ(papers[61].Code, 66);
    EXPECT_STREQ(papers[77].Name, "PRC Envelope #10");
    EXPECT_EQ(papers[77].Code, 105);
}

TEST(RunningTitles, SectionsAndMacros) {
    // The time of day is given in milliseconds after midnight: 14 hours and 7 minutes.
    const zentra::text::DateTime now{zentra::text::Date::fromYmd(2026, 3, 5),
                                     14 * 3600000 + 7 * 60000};
    const auto& fs = zentra::text::FormatSettings::russian();
    // ParseTitle splits "[left]:[centre]:[right]". @PAGE and @PAGES expand to the page number and
    // count, and @DATE, @TIME and @DATETIME to the given moment in the settings' format. Macro
    // names match in any case.
    TTitleSections t = ParseTitle("[]:[]:[@PAGE/@PAGES]");
    EXPECT_EQ(t.Left, "");
    EXPECT_EQ(ExpandTitleMacros(t.Right, 2, 5, now, fs), "2/5");
    t = ParseTitle(utf8ToCp1251("[]:[]:[Страница: @PAGE]"));
    EXPECT_EQ(cp1251ToUtf8(ExpandTitleMacros(t.Right, 2, 5, now, fs)), "Страница 2");
    t = ParseTitle("[@DATE]:[@time]:[@DateTime @page of @pages]");
    EXPECT_EQ(ExpandTitleMacros(t.Left, 1, 1, now, fs), "05.03.2026");
    EXPECT_EQ(ExpandTitleMacros(t.Centre, 1, 1, now, fs), "14:07:00");
    EXPECT_EQ(ExpandTitleMacros(t.Right, 3, 7, now, fs), "05.03.2026 14:07:00 3 of 7");
    // Lower-case Cyrillic around a macro keeps its own bytes.
    EXPECT_EQ(cp1251ToUtf8(ExpandTitleMacros(utf8ToCp1251("стр. @page"), 4, 9, now, fs)), "стр. 4");
}

}  // namespace
