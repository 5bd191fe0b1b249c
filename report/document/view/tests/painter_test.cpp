// The cell painter, the sheet pass and the page drawing through the recording canvas: overflow,
// borders, joins drawn once, rotation, the error mark, hidden rows and columns, and titles.
#include <gtest/gtest.h>

#include "document/view/page_painter.h"
#include "document/view/recording_canvas.h"
#include "text/cp1251.h"

using namespace zentra::report;
using zentra::text::FormatSettings;
using zentra::text::utf8ToCp1251;

namespace {

// The measurer gives 7 pixels per byte (30 bytes measure 210) and lines of 14. The canvas records
// every drawing operation for the tests to inspect.
class Painter : public ::testing::Test {
  protected:
    TFixedAdvanceMeasurer meas{7, 14};
    TKelvoGrid g;
    TRecordingCanvas canvas;

    // Russian format settings, on screen by default or on paper when false.
    TPaintSetup setup(bool screen = true) {
        TPaintSetup s;
        s.Measurer = &meas;
        s.Settings = &FormatSettings::russian();
        s.OnScreen = screen;
        return s;
    }
    // Creates the cell and sets its text. The reference returned lets a test set formats or a
    // group on it next.
    TCellData& cell(int c, int r, const char* text) {
        TCellData& d = g.CreateCell(c, r);
        d.Text = text;
        return d;
    }
    // Draws the sheet in a view of the given size, starting from the sheet's first column and row.
    void paintSheet(int width = 1000, int height = 700) {
        TSheetView v;
        v.Width = width;
        v.Height = height;
        DrawSheet(canvas, g, v, setup());
    }
    // Collects the plain Text operations whose text matches t exactly. RotatedText operations are
    // not included.
    std::vector<TCanvasOp> textsOf(std::string_view t) {
        std::vector<TCanvasOp> out;
        for (auto& op : canvas.OfKind(TCanvasOp::Text))
            if (op.text == t) out.push_back(op);
        return out;
    }
};

// Default columns are 69 wide. A1 needs 210 pixels, but C1 holds text, so its clip stops at B's
// right edge, 138. Nothing stands right of A2, so it spreads until it covers 210 + 5: three
// columns give 207, which is too few, and four give 276.
TEST_F(Painter, OverflowSpreadsOverEmptyCellsAndStopsAtText) {
    cell(0, 0, "a text of thirty bytes exactly");  // 210 pixels wide
    cell(2, 0, "x");
    cell(0, 1, "a text of thirty bytes exactly");
    paintSheet();
    auto first = textsOf("a text of thirty bytes exactly");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_DOUBLE_EQ(first[0].clip.Right, 138);  // A and B: C holds text
    EXPECT_DOUBLE_EQ(first[1].clip.Right, 276);  // A to D: 4 x 69 covers 210 + 5
}

// HorzAlign 1 draws the text right-aligned, and such text is clipped to its own cell, 69.
TEST_F(Painter, WrappedOrAlignedTextDoesNotOverflow) {
    TCellData& d = cell(0, 0, "a text of thirty bytes exactly");
    g.SetFormatProperty(d, EFormatKind::HorzAlign, 1);
    paintSheet();
    auto t = textsOf("a text of thirty bytes exactly");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_DOUBLE_EQ(t[0].clip.Right, 69);
    EXPECT_EQ(t[0].align, ETextAlign::Right);
}

// DrawCell places the cell at (0, 0) whatever its sheet position. The top line is at 0. The double
// bottom is two one-pixel lines at 16 and 18 either side of the 17 edge. The left line is 2 wide
// at x 0, and the right line is at x 69. Every line takes the FrameColor.
TEST_F(Painter, BorderStylesAndTheDoubleLine) {
    TCellData& d = cell(1, 1, "");
    // left solid 2, top dotted, right dash-dot-dot, bottom double
    g.SetFormatProperty(d, EFormatKind::Frames, 0x08800002 | (32 << 8));
    g.SetFormatProperty(d, EFormatKind::FrameColor, 0x00FF00);
    DrawCell(canvas, g, d, 0, 0, 10, setup());
    auto lines = canvas.OfKind(TCanvasOp::Line);
    ASSERT_EQ(lines.size(), 5u);
    // top, bottom (two lines two pixels apart across the edge), left, right
    EXPECT_EQ(lines[0].style, ELineStyle::Dot);
    EXPECT_DOUBLE_EQ(lines[0].rect.Top, 0);
    EXPECT_DOUBLE_EQ(lines[1].rect.Top, 16);
    EXPECT_DOUBLE_EQ(lines[2].rect.Top, 18);
    EXPECT_DOUBLE_EQ(lines[1].width, 1);
    EXPECT_DOUBLE_EQ(lines[3].width, 2);
    EXPECT_DOUBLE_EQ(lines[3].rect.Left, 0);
    EXPECT_EQ(lines[4].style, ELineStyle::DashDotDot);
    EXPECT_DOUBLE_EQ(lines[4].rect.Left, 69);
    for (auto& l : lines)
        EXPECT_EQ(l.colour, 0x00FF00u);
}

// EdgeStyle returns false when no style bit is set. When several bits are set it picks one width
// and style, and these cases pin which one wins.
TEST_F(Painter, EdgeStylePrecedence) {
    ELineStyle s;
    int w;
    bool dbl;
    EXPECT_FALSE(EdgeStyle(0, s, w, dbl));
    ASSERT_TRUE(EdgeStyle(1 | 2 | 128, s, w, dbl));
    EXPECT_EQ(w, 1);
    ASSERT_TRUE(EdgeStyle(2 | 4, s, w, dbl));
    EXPECT_EQ(w, 2);
    ASSERT_TRUE(EdgeStyle(64 | 128, s, w, dbl));
    EXPECT_EQ(s, ELineStyle::DashDot);
}

// The join B2:D3 gives one text and one fill. The fill starts a pixel inside the grid lines at
// (69, 17) and covers three columns (207) and two rows (34).
TEST_F(Painter, JoinIsDrawnOnceFromItsMaster) {
    cell(1, 1, "joined");
    g.Join(1, 1, 3, 2);
    paintSheet();
    EXPECT_EQ(textsOf("joined").size(), 1u);
    int joinFills = 0;
    for (auto& f : canvas.OfKind(TCanvasOp::Fill))
        if (f.rect == TRectF{70, 18, 69 + 207, 17 + 34}) ++joinFills;  // inside its lines
    EXPECT_EQ(joinFills, 1);
}

// The view starts at column 1, row 2, so the master of A1:C4 is off view. The join is still drawn
// once, from one column left (-69) and two rows up (-34) of the view's corner.
TEST_F(Painter, JoinScrolledPartlyOutOfViewIsDrawnFromItsHiddenCorner) {
    cell(0, 0, "joined");
    g.Join(0, 0, 2, 3);
    TSheetView v{1, 2, 500, 300};
    DrawSheet(canvas, g, v, setup());
    auto t = textsOf("joined");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_DOUBLE_EQ(t[0].clip.Left, -69);
    EXPECT_DOUBLE_EQ(t[0].clip.Top, -34);
}

// Angled cells are drawn only as RotatedText, in column order, and produce no plain Text
// operation.
TEST_F(Painter, RotatedTextIsDrawnOnceAtItsAngle) {
    TCellData& a = cell(0, 0, "up");
    g.SetFormatProperty(a, EFormatKind::Angle, 90);
    TCellData& b = cell(1, 0, "slant");
    g.SetFormatProperty(b, EFormatKind::Angle, 45);
    paintSheet();
    auto rot = canvas.OfKind(TCanvasOp::RotatedText);
    ASSERT_EQ(rot.size(), 2u);
    EXPECT_EQ(rot[0].angle, 90);
    EXPECT_EQ(rot[1].angle, 45);
    EXPECT_EQ(rot[1].text, "slant");
    EXPECT_TRUE(canvas.OfKind(TCanvasOp::Text).empty());
}

// "abc" is no date, so on screen the background fill is followed by the error mark along the
// bottom two pixels (15 to 17) across the cell, and the error text is drawn. On paper neither fill
// appears.
TEST_F(Painter, FailedDataFormatGetsTheErrorMarkOnScreenOnly) {
    TCellData& d = cell(0, 0, "abc");
    g.SetFormatProperty(d, EFormatKind::DataFormat, utf8ToCp1251("Дата=dd.mm.yyyy"));
    DrawCell(canvas, g, d, 0, 0, 5, setup(true));
    auto fills = canvas.OfKind(TCanvasOp::Fill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].colour, kErrorMarkColour);
    EXPECT_EQ(fills[1].rect, (TRectF{0, 15, 69, 17}));
    EXPECT_EQ(textsOf(utf8ToCp1251("# Формат #")).size(), 1u);
    canvas.Ops.clear();
    DrawCell(canvas, g, d, 0, 0, 5, setup(false));
    EXPECT_TRUE(canvas.OfKind(TCanvasOp::Fill).empty());  // paper: white is not filled
}

// Column 1 and row 1 are hidden by size 1. "c" at C3 therefore lands at (69, 17), where the second
// column and row would start.
TEST_F(Painter, HiddenRowsAndColumnsAreLeftOut) {
    cell(0, 0, "a");
    cell(1, 0, "hidden col");
    cell(0, 1, "hidden row");
    cell(2, 2, "c");
    g.SetColWidth(1, 1);
    g.SetRowHeight(1, 1);
    paintSheet();
    EXPECT_TRUE(textsOf("hidden col").empty());
    EXPECT_TRUE(textsOf("hidden row").empty());
    auto c = textsOf("c");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_DOUBLE_EQ(c[0].clip.Left, 69);  // the hidden column takes no room
    EXPECT_DOUBLE_EQ(c[0].clip.Top, 17);
}

// Word wrap, HorzAlign 3 (justify) and VertAlign 1 (bottom) in a 60-pixel column. The text box
// runs from 3 to 57, so a justified line puts "aa" at the left and "bb" ending at the right.
TEST_F(Painter, AlignmentWrapAndJustify) {
    TCellData& d = cell(0, 0, "aa bb cc dd\nee ff");
    g.SetRowHeight(0, 80);
    g.SetFormatProperty(d, EFormatKind::Options, kOptWordWrap);
    g.SetFormatProperty(d, EFormatKind::HorzAlign, 3);
    g.SetFormatProperty(d, EFormatKind::VertAlign, 1);
    g.SetColWidth(0, 60);  // text box 54 pixels: "aa bb" (35) fits, "aa bb cc" (56) does not
    DrawCell(canvas, g, *g.FindCell(0, 0), 0, 0, 0, setup());
    auto texts = canvas.OfKind(TCanvasOp::Text);
    // "aa bb" is justified word by word; "cc dd" ends its paragraph and "ee ff" the text, so
    // both are drawn as plain lines
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "aa");
    EXPECT_DOUBLE_EQ(texts[0].rect.Left, 3);
    EXPECT_EQ(texts[1].text, "bb");
    EXPECT_DOUBLE_EQ(texts[1].rect.Right, 57);  // right edge of the box
    EXPECT_EQ(texts[2].text, "cc dd");
    EXPECT_EQ(texts[3].text, "ee ff");
    // bottom alignment: three lines of 14 end at the box bottom (79 - 1 = 78)
    EXPECT_DOUBLE_EQ(texts[3].rect.Bottom, 78);
}

// Raw data on screen hatches a formula ("=...") with kFormulaHatch and a "[@...]" value reference
// with kValueRefHatch.
TEST_F(Painter, RawDataHatchesFormulasAndValueReferences) {
    cell(0, 0, "=A2+1");
    cell(1, 0, "[@Name]");
    TPaintSetup s = setup();
    s.RawData = true;
    DrawCell(canvas, g, *g.FindCell(0, 0), 0, 0, 5, s);
    DrawCell(canvas, g, *g.FindCell(1, 0), 69, 0, 5, s);
    auto h = canvas.OfKind(TCanvasOp::Hatch);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].colour, kFormulaHatch);
    EXPECT_EQ(h[1].colour, kValueRefHatch);
    canvas.Ops.clear();
    s.OnScreen = false;  // paper hatches value references only
    DrawCell(canvas, g, *g.FindCell(0, 0), 0, 0, 5, s);
    DrawCell(canvas, g, *g.FindCell(1, 0), 69, 0, 5, s);
    ASSERT_EQ(canvas.OfKind(TCanvasOp::Hatch).size(), 1u);
}

// Style 1 on all four edges, drawn at a device scale of 1200 / 96 = 12.5. Every one-pixel pen is
// scaled to 12.5.
TEST_F(Painter, PenWidthsFollowTheDeviceScale) {
    TCellData& d = cell(0, 0, "");
    g.SetFormatProperty(d, EFormatKind::Frames, 0x01010101);
    TPaintSetup s = setup(false);
    s.Scale = 1200.0 / 96;  // a 1200 dpi printer
    DrawCell(canvas, g, d, 0, 0, 0, s);
    for (auto& l : canvas.OfKind(TCanvasOp::Line))
        EXPECT_DOUBLE_EQ(l.width, 12.5);
}

// Row 0 is the header (group 0) and rows 1-99 the table (group 1), making two pages of 54 and 46
// rows. Page index 1 shows the title "2/2" right-aligned above the top margin. The header comes at
// the margin, and the first table row at least a row lower. Index 5 lies past the pages: on screen
// it shows the no-data text, on paper it draws nothing.
TEST_F(Painter, PageShowsTitlesHeadersAndNoDataMessage) {
    for (int r = 0; r < 100; ++r)
        cell(0, r, r == 0 ? "head" : "row").GroupIndex = static_cast<int16_t>(r == 0 ? 0 : 1);
    THeaderGroup h;
    h.FirstGroup = 0;
    h.Groups = {1};
    h.Cells = {{0, 0}};
    g.HeaderGroups().push_back(h);
    g.SetTitles("[]:[]:[@PAGE/@PAGES]", "");
    const TPageGeometry geo = PageGeometryOf(TPageSettings{});
    auto pages = ComputePages(g, geo);
    ASSERT_EQ(pages.size(), 2u);
    TPageTarget t;
    DrawPage(canvas, g, geo, pages, 1, t, meas, FormatSettings::russian());
    auto title = textsOf("2/2");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].align, ETextAlign::Right);
    EXPECT_LE(title[0].rect.Bottom, geo.MarginTop + 0.001);
    auto head = textsOf("head");
    ASSERT_EQ(head.size(), 1u);
    EXPECT_DOUBLE_EQ(head[0].clip.Top, geo.MarginTop);  // above the first continuing row
    EXPECT_GT(textsOf("row").front().clip.Top, geo.MarginTop + 16);

    canvas.Ops.clear();
    t.OnScreen = true;
    DrawPage(canvas, g, geo, pages, 5, t, meas, FormatSettings::russian());
    EXPECT_EQ(textsOf(NoDataToPrintText()).size(), 1u);
    canvas.Ops.clear();
    t.OnScreen = false;
    DrawPage(canvas, g, geo, pages, 5, t, meas, FormatSettings::russian());
    EXPECT_TRUE(canvas.Ops.empty());
}

// A join cut by a page break: each page draws it once, placed where its master lies (above the
// second page), and clips it to the page's own rows.
TEST_F(Painter, JoinSplitByAPageBreakIsDrawnOnBothPagesClippedToEach) {
    // The green join A9:A12 (rows 8-11) is cut by the break at row 10. Both pages hold ten rows,
    // so each clip ends 170 pixels below the margin. On page 0 the join starts 136 pixels down. On
    // page 1 its master lies two rows above the first row (-34). On both pages the fill is four
    // rows (68) tall.
    for (int r = 0; r < 20; ++r)
        cell(1, r, "row");
    TCellData& j = cell(0, 8, "joined");
    g.SetFormatProperty(j, EFormatKind::FillColor, 0x00FF00);
    g.Join(0, 8, 0, 11);
    g.PageBreaks().push_back(10);
    const TPageGeometry geo = PageGeometryOf(TPageSettings{});
    auto pages = ComputePages(g, geo);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[1].FirstRow, 10);
    TPageTarget t;
    struct Case {
        int page;
        double joinTop;  // sheet offset of the master from the page's first row
        double clipBottom;
    };
    for (const Case& c : {Case{0, 8 * 17, 10 * 17}, Case{1, -2 * 17, 10 * 17}}) {
        canvas.Ops.clear();
        DrawPage(canvas, g, geo, pages, c.page, t, meas, FormatSettings::russian());
        ASSERT_FALSE(canvas.Ops.empty());
        const auto clips = canvas.OfKind(TCanvasOp::Clip);
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_EQ(clips[1].width, -1);  // popped at the end
        EXPECT_NEAR(clips[0].rect.Top, geo.MarginTop, 1.01);
        EXPECT_NEAR(clips[0].rect.Bottom, geo.MarginTop + c.clipBottom, 1.01);
        std::vector<TCanvasOp> fills;
        for (const auto& f : canvas.OfKind(TCanvasOp::Fill))
            if (f.colour == 0x00FF00) fills.push_back(f);
        ASSERT_EQ(fills.size(), 1u) << "page " << c.page;
        EXPECT_DOUBLE_EQ(fills[0].rect.Top, geo.MarginTop + c.joinTop);
        EXPECT_DOUBLE_EQ(fills[0].rect.Bottom, geo.MarginTop + c.joinTop + 4 * 17);
        EXPECT_EQ(textsOf("joined").size(), 1u) << "page " << c.page;
    }
}

// A join cut by the edge of a page across is drawn on the next page from its hidden corner.
TEST_F(Painter, JoinCutByThePageEdgeAcrossContinuesOnTheNextPage) {
    // Row 1 holds the green join H2:K2 (columns 7-10). The first page ends at column 8, so the
    // second page starts at column 9. There the join is drawn from its master two columns left of
    // the margin and ends two columns in. The page's clip still starts at its left margin.
    for (int c = 0; c < 14; ++c)
        cell(c, 0, "x");
    TCellData& j = cell(7, 1, "wide");
    g.SetFormatProperty(j, EFormatKind::FillColor, 0x00FF00);
    g.Join(7, 1, 10, 1);
    const TPageGeometry geo = PageGeometryOf(TPageSettings{});
    auto pages = ComputePages(g, geo);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].LastCol, 8);
    TPageTarget t;
    DrawPage(canvas, g, geo, pages, 1, t, meas, FormatSettings::russian());
    std::vector<TCanvasOp> fills;
    for (const auto& f : canvas.OfKind(TCanvasOp::Fill))
        if (f.colour == 0x00FF00) fills.push_back(f);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_DOUBLE_EQ(fills[0].rect.Left, geo.MarginLeft - 2 * 69);
    EXPECT_DOUBLE_EQ(fills[0].rect.Right, geo.MarginLeft + 2 * 69);
    EXPECT_GE(canvas.OfKind(TCanvasOp::Clip)[0].rect.Left, geo.MarginLeft - 1.01);
}

}  // namespace
