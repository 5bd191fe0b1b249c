// The cell format and cell size edits: a changed attribute reaches every selected cell and
// leaves the rest of each cell's format alone; joining and unjoining; sizes on the current
// cell, the selection or the whole sheet without moving the used range.
#include <gtest/gtest.h>

#include "document/kelvo_grid.h"
#include "document/view/cell_edits.h"
#include "document/view/paging.h"

using namespace zentra::report;

namespace {

// Selects the rectangle as a block with its top-left cell current.
void selectBlock(TKelvoGrid& g, int c1, int r1, int c2, int r2) {
    // The top-left cell becomes current, as the format and size edits start from it.
    g.ActiveCol = c1;
    g.ActiveRow = r1;
    g.SelExtending = true;
    g.SelStart = {c1, r1};
    g.SelEnd = {c2, r2};
}

// Three cells of different formats in A1:C1, the third position left empty.
class FormatEdits : public ::testing::Test {
  protected:
    TKelvoGrid g;
    void SetUp() override {
        TCellHandle a = g.GetCell(0, 0);
        a.SetText("1");
        a.SetFillColor(0x0000FF);
        a.SetHorzAlign(1);
        TCellHandle b = g.GetCell(1, 0);
        b.SetText("2");
        b.SetDataFormat("0.00");
        // Two option bits, so the wrap edit can be seen to leave the other bit alone.
        b.SetOptions(kOptWordWrap | kOptCalcAfterBuild);
        b.SetAngle(45);
        selectBlock(g, 0, 0, 2, 0);
    }
};

TEST_F(FormatEdits, ChangedAttributeReachesEveryCellAndKeepsTheirOthers) {
    // Only fields set in TFormatChanges are applied; here just the vertical alignment.
    TFormatChanges ch;
    ch.VertAlign = 2;
    ApplyFormatChanges(g, ch);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(g.GetCell(c, 0).VertAlign(), 2) << "column " << c;
    EXPECT_EQ(g.GetCell(0, 0).FillColor(), 0x0000FFu);
    EXPECT_EQ(g.GetCell(0, 0).HorzAlign(), 1);
    EXPECT_EQ(g.GetCell(1, 0).DataFormat(), "0.00");
    EXPECT_EQ(g.GetCell(1, 0).Angle(), 45);
    EXPECT_EQ(g.GetCell(1, 0).Options(), kOptWordWrap | kOptCalcAfterBuild);
    EXPECT_EQ(g.GetCell(0, 0).Text(), "1");
    // CheckInvariants returns an empty string when the grid is consistent.
    EXPECT_EQ(g.CheckInvariants(), "");
}

TEST_F(FormatEdits, WordWrapChangesOnlyItsOwnOptionBit) {
    TFormatChanges off;
    off.WordWrap = false;
    ApplyFormatChanges(g, off);
    EXPECT_EQ(g.GetCell(1, 0).Options(), kOptCalcAfterBuild);
    TFormatChanges on;
    on.WordWrap = true;
    ApplyFormatChanges(g, on);
    EXPECT_EQ(g.GetCell(0, 0).Options(), kOptWordWrap);
    EXPECT_EQ(g.GetCell(1, 0).Options(), kOptWordWrap | kOptCalcAfterBuild);
}

TEST_F(FormatEdits, WithoutABlockOnlyTheCurrentCellChanges) {
    // Without extending mode, the edit reaches only the active cell.
    g.SelExtending = false;
    g.ActiveCol = 1;
    TFormatChanges ch;
    ch.FillColor = 0x00FF00;
    ApplyFormatChanges(g, ch);
    EXPECT_EQ(g.GetCell(1, 0).FillColor(), 0x00FF00u);
    EXPECT_EQ(g.GetCell(0, 0).FillColor(), 0x0000FFu);
    // The empty C1 is not created by the edit.
    EXPECT_EQ(g.StoredCell(2, 0), nullptr);
}

TEST_F(FormatEdits, JoinTakesEachBlockAndUnjoinFreesTheCurrentCell) {
    // A second block A3:B4 is given as left, top, right, bottom.
    g.SelectedBlocks.push_back({0, 2, 1, 3});
    TFormatChanges join;
    join.Join = true;
    ApplyFormatChanges(g, join);
    EXPECT_EQ(g.GetCell(0, 0).LastCol(), 2);
    EXPECT_EQ(g.GetCell(0, 2).LastCol(), 1);
    EXPECT_EQ(g.GetCell(0, 2).LastRow(), 3);
    // The current cell is joined now: joining again leaves other blocks as they are.
    g.SelectedBlocks = {{4, 4, 5, 5}};
    ApplyFormatChanges(g, join);
    EXPECT_FALSE(g.GetCell(4, 4).IsJoined());
    TFormatChanges unjoin;
    unjoin.Join = false;
    // Unjoining frees only the current cell's join; A3:B4 stays joined.
    ApplyFormatChanges(g, unjoin);
    EXPECT_FALSE(g.GetCell(0, 0).IsJoined());
    EXPECT_TRUE(g.GetCell(0, 2).IsJoined());
    EXPECT_EQ(g.CheckInvariants(), "");
}

TEST(CellSizes, CentimetresAreThirtyTwoUnitsRoundedAndNeverHidden) {
    // 2.19 cm is 70.08 units and rounds to 70; 0 cm gives the minimum of 2 instead of a hidden
    // size; 5000 cm is capped at 65535.
    EXPECT_EQ(SizeFromCm(1.0), 32);
    EXPECT_EQ(SizeFromCm(2.19), 70);
    EXPECT_EQ(SizeFromCm(0.0), 2);
    EXPECT_EQ(SizeFromCm(5000.0), 65535);
    EXPECT_DOUBLE_EQ(SizeToCm(SizeFromCm(0.5)), 0.5);
}

TEST(CellSizes, ScopesSetTheirColumnsAndRows) {
    struct Case {
        ESizeScope scope;
        int otherCol, otherRow;  // a column and row outside the current cell
        bool changed;
    };
    for (const Case& c :
         {Case{ESizeScope::CurrentCell, 3, 4, false}, Case{ESizeScope::Selection, 3, 4, true},
          Case{ESizeScope::Selection, 5, 6, false},
          Case{ESizeScope::WholeDocument, 65535, 65535, true}}) {
        TKelvoGrid g;
        g.GetCell(0, 0).SetText("x");
        selectBlock(g, 2, 2, 4, 5);
        ApplyCellSizes(g, 40, 25, c.scope);
        EXPECT_EQ(g.ColWidth(2), 40);
        EXPECT_EQ(g.RowHeight(2), 25);
        // 0 means the column or row was never given a size.
        EXPECT_EQ(g.ColWidth(c.otherCol), c.changed ? 40 : 0) << static_cast<int>(c.scope);
        EXPECT_EQ(g.RowHeight(c.otherRow), c.changed ? 25 : 0) << static_cast<int>(c.scope);
    }
}

TEST(CellSizes, WholeDocumentKeepsTheUsedRangeSoPagingStaysWithinIt) {
    TKelvoGrid g;
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 5; ++c)
            g.GetCell(c, r).SetText("x");
    const int lastCol = g.LastCol(), lastRow = g.LastRow();
    // Sizing the whole sheet must not push the last used column or row out to 65535.
    ApplyCellSizes(g, 100, 30, ESizeScope::WholeDocument);
    EXPECT_EQ(g.LastCol(), lastCol);
    EXPECT_EQ(g.LastRow(), lastRow);
    const auto pages = ComputePages(g, PageGeometryOf(TPageSettings{}));
    ASSERT_FALSE(pages.empty());
    // With the used range kept, paging gives at most four pages, and the last one ends at the last
    // used row.
    EXPECT_LE(pages.size(), 4u);
    EXPECT_EQ(pages.back().LastRow, lastRow);
}

}  // namespace
