// The preview window's formatting commands on the model: style bits that keep every other
// attribute, borders of blocks (edges, outline, all, none), joins, when formatting applies, and
// the names the window shows and proposes.
#include <gtest/gtest.h>

#include "document/view/format_commands.h"
#include "text/cp1251.h"

using namespace zentra::report;

namespace {

// Selects the block (col0,row0)..(col1,row1) the way the sheet view does.
void SelectBlock(TKelvoGrid& g, int col0, int row0, int col1, int row1) {
    // The active cell is the block's first corner. SelExtending with SelStart and SelEnd makes the
    // block the current selection, and SelRows false keeps it a cell block rather than rows. The
    // extra Ctrl blocks are cleared, so only this block counts until a test pushes more into
    // SelectedBlocks.
    g.ActiveCol = col0;
    g.ActiveRow = row0;
    g.SelExtending = true;
    g.SelRows = false;
    g.SelStart = {col0, row0};
    g.SelEnd = {col1, row1};
    g.SelectedBlocks.clear();
}

// Three cells that differ in style, colours, alignment, font, size and data format. Setting the
// bold bit must add that one bit to each style and leave everything else, including the text,
// untouched. Cell c is already bold and its style stays as it was.
TEST(FormatCommands, BoldOnCellsOfThreeFormatsKeepsTheirOtherAttributes) {
    TKelvoGrid g;
    TCellHandle a = g.GetCell(0, 0), b = g.GetCell(1, 0), c = g.GetCell(2, 0);
    a.SetText("a");
    a.SetFontStyle(kFontItalic);
    a.SetFontColor(0x0000FF);
    b.SetText("b");
    b.SetFillColor(0x00FFFF);
    b.SetHorzAlign(1);
    b.SetFontName("Times New Roman");
    c.SetText("c");
    c.SetFontStyle(kFontUnderline | kFontBold);
    c.SetFontSize(14);
    c.SetDataFormat("Числовой=0.00");
    SelectBlock(g, 0, 0, 2, 0);

    // The selection is A1:C1, so all three cells are visited.
    SetSelectionStyleBit(g, kFontBold, true);
    EXPECT_EQ(a.FontStyle(), kFontItalic | kFontBold);
    EXPECT_EQ(a.FontColor(), 0x0000FFu);
    EXPECT_EQ(b.FontStyle(), kFontBold);
    EXPECT_EQ(b.FillColor(), 0x00FFFFu);
    EXPECT_EQ(b.HorzAlign(), 1);
    EXPECT_EQ(b.FontName(), "TIMES NEW ROMAN");  // the font list keeps names upper-cased
    EXPECT_EQ(c.FontStyle(), kFontUnderline | kFontBold);
    EXPECT_EQ(c.FontSize(), 14);
    EXPECT_EQ(c.DataFormat(), "Числовой=0.00");
    EXPECT_EQ(a.Text() + b.Text() + c.Text(), "abc");

    // Off clears the one bit on each cell, again leaving the rest.
    SetSelectionStyleBit(g, kFontBold, false);
    EXPECT_EQ(a.FontStyle(), kFontItalic);
    EXPECT_EQ(b.FontStyle(), 0);
    EXPECT_EQ(c.FontStyle(), kFontUnderline);
    // CheckInvariants returns an empty text when the grid's cells and joins are consistent.
    EXPECT_EQ(g.CheckInvariants(), "");
}

// Join(2, 2) on B2 makes the join B2:C3. The block A1:D4 has 16 positions, and the join's four are
// visited once through B2, giving 13 calls. The italic set on the master is what C3 reports
// afterwards.
TEST(FormatCommands, AJoinInTheSelectionIsFormattedOnceThroughItsFirstCell) {
    TKelvoGrid g;
    g.GetCell(1, 1).Join(2, 2);
    SelectBlock(g, 0, 0, 3, 3);
    int calls = 0;
    ForEachSelectedCell(g, [&](TCellHandle&) { ++calls; });
    EXPECT_EQ(calls, 16 - 3);  // the join's four positions count once
    SetSelectionStyleBit(g, kFontItalic, true);
    EXPECT_EQ(g.GetCell(2, 2).FontStyle(), kFontItalic);
    EXPECT_EQ(g.CheckInvariants(), "");
}

// Frames of a cell from its four edges.
uint32_t Frames(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    // Packs one style byte per edge: left in bits 0-7, top in 8-15, right in 16-23, bottom in
    // 24-31. For example Frames(1, 0, 0, 2) is 0x02000001.
    return uint32_t{left} | uint32_t{top} << 8 | uint32_t{right} << 16 | uint32_t{bottom} << 24;
}

// On block B2:D4, Edges with the outline bits sets only the block's outer sides to dotted. Corner
// cells get two dotted sides, side cells one, and the centre C3 none, despite its text. Cells
// outside the block stay at 0.
TEST(FormatCommands, OutlineOfABlockTouchesOnlyTheCellsOnItsSides) {
    TKelvoGrid g;
    // The bottom of B2 is an inner edge of the block, so the outline leaves it thick.
    g.GetCell(1, 1).SetFrames(Frames(0, 0, 0, kLineThick));  // a corner cell keeps its bottom
    g.GetCell(2, 2).SetText("inside");
    SelectBlock(g, 1, 1, 3, 3);
    ApplySelectionBorders(g, kOutlineThinBits, kLineDotted, EBorderApply::Edges);
    const uint8_t d = kLineDotted;
    EXPECT_EQ(g.GetCell(1, 1).Frames(), Frames(d, d, 0, kLineThick));
    EXPECT_EQ(g.GetCell(2, 1).Frames(), Frames(0, d, 0, 0));
    EXPECT_EQ(g.GetCell(3, 1).Frames(), Frames(0, d, d, 0));
    EXPECT_EQ(g.GetCell(1, 2).Frames(), Frames(d, 0, 0, 0));
    EXPECT_EQ(g.GetCell(2, 2).Frames(), 0u);
    EXPECT_EQ(g.GetCell(3, 2).Frames(), Frames(0, 0, d, 0));
    EXPECT_EQ(g.GetCell(1, 3).Frames(), Frames(d, 0, 0, d));
    EXPECT_EQ(g.GetCell(3, 3).Frames(), Frames(0, 0, d, d));
    EXPECT_EQ(g.GetCell(0, 0).Frames(), 0u);  // outside the block
    EXPECT_EQ(g.GetCell(4, 2).Frames(), 0u);
}

TEST(FormatCommands, OneEdgeReplacesThatEdgeAndLeavesTheOthers) {
    struct Case {
        EEdge edge;
        TCellPos touched, untouched;
    };
    // For each edge of a 2x2 block of all-thick cells: the touched cell lies on that side of the
    // block, and the untouched one does not.
    const Case cases[] = {
        {EEdge::Top, {1, 0}, {1, 1}},
        {EEdge::Bottom, {0, 1}, {0, 0}},
        {EEdge::Left, {0, 1}, {1, 1}},
        {EEdge::Right, {1, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        TKelvoGrid g;
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col)
                g.GetCell(col, r).SetFrames(Frames(kLineThick, kLineThick, kLineThick, kLineThick));
        SelectBlock(g, 0, 0, 1, 1);
        // EdgeThinBit picks one edge, and only that edge is set to thin.
        ApplySelectionBorders(g, EdgeThinBit(c.edge), kLineThin, EBorderApply::Edges);
        const uint32_t got = g.GetCell(c.touched.Col, c.touched.Row).Frames();
        for (EEdge e : {EEdge::Left, EEdge::Top, EEdge::Right, EEdge::Bottom})
            EXPECT_EQ(EdgeStyle(got, e), e == c.edge ? kLineThin : kLineThick)
                << static_cast<int>(c.edge) << " edge " << static_cast<int>(e);
        // A cell off that side of the block keeps all four thick edges.
        EXPECT_EQ(g.GetCell(c.untouched.Col, c.untouched.Row).Frames(),
                  Frames(kLineThick, kLineThick, kLineThick, kLineThick))
            << static_cast<int>(c.edge);
    }
}

// Two blocks, A1:B1 and the Ctrl block D4:D5. All frames each of their cells on every edge with
// the given style, and None clears every edge again. C1, which lies between the blocks, is never
// touched.
TEST(FormatCommands, AllAndNoBordersCoverEveryCellOfEveryBlock) {
    TKelvoGrid g;
    SelectBlock(g, 0, 0, 1, 0);
    g.SelectedBlocks.push_back({3, 3, 3, 4});  // a second block, selected with Ctrl
    ApplySelectionBorders(g, 0, kLineThick, EBorderApply::All);
    for (TCellPos p : {TCellPos{0, 0}, TCellPos{1, 0}, TCellPos{3, 3}, TCellPos{3, 4}})
        EXPECT_EQ(g.GetCell(p.Col, p.Row).Frames(), kOutlineThinBits * kLineThick);
    EXPECT_EQ(g.GetCell(2, 0).Frames(), 0u);
    ApplySelectionBorders(g, 0, kLineThin, EBorderApply::None);
    for (TCellPos p : {TCellPos{0, 0}, TCellPos{1, 0}, TCellPos{3, 3}, TCellPos{3, 4}})
        EXPECT_EQ(g.GetCell(p.Col, p.Row).Frames(), 0u);
}

// The toggle joins every block of the selection and returns true when it joined. A1:B3 keeps its
// master's text "head", and E5:F5 is joined as well.
TEST(FormatCommands, JoinToggleJoinsEachBlockOrSplitsTheCurrentJoin) {
    TKelvoGrid g;
    g.GetCell(0, 0).SetText("head");
    g.GetCell(1, 0).SetText("gone");
    SelectBlock(g, 0, 0, 1, 2);
    g.SelectedBlocks.push_back({4, 4, 5, 4});
    EXPECT_TRUE(ToggleSelectionJoin(g));
    EXPECT_EQ(g.GetCell(0, 0).LastCol(), 1);
    EXPECT_EQ(g.GetCell(0, 0).LastRow(), 2);
    EXPECT_EQ(g.GetCell(0, 0).Text(), "head");
    EXPECT_EQ(g.GetCell(4, 4).LastCol(), 5);
    // The current cell is now joined: the toggle splits it.
    g.ActiveCol = 1;
    g.ActiveRow = 1;
    EXPECT_FALSE(ToggleSelectionJoin(g));
    EXPECT_FALSE(g.GetCell(0, 0).IsJoined());
    EXPECT_TRUE(g.GetCell(4, 4).IsJoined());
    EXPECT_EQ(g.CheckInvariants(), "");
}

// An empty selection or a block of cells allows formatting. A selection of whole rows or whole
// columns refuses it.
TEST(FormatCommands, FormattingAppliesToCellsAndBlocksOnly) {
    TKelvoGrid g;
    EXPECT_TRUE(FormattingAllowed(g));
    SelectBlock(g, 0, 0, 2, 2);
    EXPECT_TRUE(FormattingAllowed(g));
    g.SelRows = true;
    EXPECT_FALSE(FormattingAllowed(g));
    g.SelRows = false;
    g.SelCols = true;
    EXPECT_FALSE(FormattingAllowed(g));
}

TEST(FormatCommands, NamesOfCellsAndFiles) {
    // CellName takes (column, row) counted from zero. Columns are lettered with 26 giving "AA",
    // and rows are numbered from 1.
    EXPECT_EQ(CellName(1, 6), "B7");
    EXPECT_EQ(CellName(0, 0), "A1");
    EXPECT_EQ(CellName(26, 99), "AA100");
    const std::pair<std::string, std::string> files[] = {
        {"order", "order"},         {"Заказ 15/2026: итог?", "Заказ 15_2026_ итог_"},
        {"..\\..\\etc", "_.._etc"}, {"  a<b>|\"c\"\t. ", "a_b___c__"},
        {"", "Документ"},           {" . ", "Документ"},
    };
    // The model's texts are cp1251, the test source is UTF-8.
    for (const auto& [in, want] : files) {
        // SafeDocumentFileName works on cp1251 bytes, so both the input and the expected name are
        // converted.
        auto to1251 = [](const std::string& utf8) { return zentra::text::utf8ToCp1251(utf8); };
        EXPECT_EQ(SafeDocumentFileName(to1251(in)), to1251(want)) << in;
    }
}

}  // namespace
