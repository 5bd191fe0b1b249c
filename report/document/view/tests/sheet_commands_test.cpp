// Find, hide and show rows, deleting the selection's rows and columns, and the text flavour of
// the clipboard.
#include <gtest/gtest.h>

#include "document/kelvo_grid.h"
#include "document/view/sheet_commands.h"

using namespace zentra::report;

namespace {

// Each test starts from a fresh grid with four stored cells at (column, row): "Apple" at (1, 0),
// "apple pie" at (3, 0), "APPLE" at (0, 2) and a cp1251 text at (2, 5).
class SheetCommands : public ::testing::Test {
  protected:
    TKelvoGrid g;
    void SetUp() override {
        g.CreateCell(1, 0).Text = "Apple";
        g.CreateCell(3, 0).Text = "apple pie";
        g.CreateCell(0, 2).Text = "APPLE";
        g.CreateCell(2, 5).Text = "\xDF\xE1\xEB\xEE\xEA\xEE";  // "Яблоко"
    }
    // Marks rows top to bottom as a whole-row block that spans columns 0 to 65535.
    void selectRows(int top, int bottom) {
        g.SelRows = g.SelExtending = true;
        g.SelStart = {0, top};
        g.SelEnd = {65535, bottom};
    }
};

TEST_F(SheetCommands, FindWalksRowsLeftToRightWithTheOptions) {
    struct Case {
        const char* text;
        TFindOptions options;
        TCellPos start;
        std::optional<TCellPos> found;
    };
    // Default options are case-blind: from (0, 0) "Apple" is found first, and from (2, 0) the scan
    // reaches (3, 0). The second option skips "Apple" but matches "apple pie". The first option
    // skips "apple pie" from (2, 0) and goes on to the next row's "APPLE". Empty text matches
    // nothing.
    const Case cases[] = {
        {"apple", {}, {0, 0}, TCellPos{1, 0}},
        {"apple", {}, {2, 0}, TCellPos{3, 0}},
        {"apple", {false, true, false}, {0, 0}, TCellPos{3, 0}},
        {"apple", {true, false, false}, {2, 0}, TCellPos{0, 2}},
        {"\xFF\xC1\xCB", {}, {0, 0}, TCellPos{2, 5}},  // Cyrillic, case-blind
        {"pear", {}, {0, 0}, std::nullopt},
        {"", {}, {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindInSheet(g, c.text, c.start, c.options), c.found) << c.text;
    }
}

TEST_F(SheetCommands, RepeatedSearchesContinueAfterTheMatch) {
    TFindSession s;
    g.ActiveCol = 2;
    g.ActiveRow = 0;
    // With the third option, the first search ignores the active cell (2, 0) and starts at (0, 0).
    // Each later search for the same text starts after the active cell, so the test moves the
    // active cell onto every match.
    TFindOptions fromStart{false, false, true};
    auto m = s.Next(g, "apple", fromStart);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (TCellPos{1, 0}));  // from (0, 0) on the first search
    g.ActiveCol = m->Col;
    g.ActiveRow = m->Row;
    m = s.Next(g, "apple", fromStart);
    EXPECT_EQ(*m, (TCellPos{3, 0}));
    g.ActiveCol = m->Col;
    m = s.Next(g, "apple", fromStart);
    EXPECT_EQ(*m, (TCellPos{0, 2}));
    // After the last match at (0, 2) nothing more is found, so the search does not wrap back to
    // the top.
    g.ActiveCol = 0;
    g.ActiveRow = 2;
    EXPECT_FALSE(s.Next(g, "apple", fromStart));
    EXPECT_EQ(*s.Next(g, "APPLE", fromStart), (TCellPos{1, 0}));  // a new text starts over
}

TEST_F(SheetCommands, HideThenShowGivesTheDefaultHeight) {
    // Row 3's own height of 40 is not remembered: showing gives all three rows the default height.
    g.SetRowHeight(3, 40);
    selectRows(2, 4);
    EXPECT_FALSE(SelectionHasHiddenRow(g));
    HideSelectedRows(g);
    EXPECT_FALSE(g.SelRows);
    for (int r = 2; r <= 4; ++r)
        EXPECT_EQ(g.RowHeight(r), kHiddenSize);
    selectRows(2, 4);
    EXPECT_TRUE(SelectionHasHiddenRow(g));
    ShowSelectedRows(g);
    for (int r = 2; r <= 4; ++r)
        EXPECT_EQ(g.RowHeight(r), kDefaultRowHeight);
}

TEST_F(SheetCommands, DeletingWholeRowsTouchesStoredCellsOnly) {
    // Deleting rows 1 to 5 drops the two stored cells in them and moves this cell up five rows,
    // from row 7 to row 2.
    g.CreateCell(0, 7).Text = "below";
    selectRows(1, 5);
    const size_t before = g.CellCount();
    DeleteSelectedRows(g);
    EXPECT_EQ(g.CellCount(), before - 2);  // "APPLE" and "Яблоко"
    EXPECT_EQ(g.GetCell(0, 2).Text(), "below");
    EXPECT_FALSE(g.SelExtending);
    EXPECT_EQ(g.CheckInvariants(), "");
}

TEST_F(SheetCommands, DeletingColumnsShiftsTheRest) {
    // Only row 0 is selected, yet the cell at (2, 5) goes too: the selected columns are deleted
    // whole, and column 3 moves to column 1.
    g.SelExtending = true;
    g.SelStart = {1, 0};
    g.SelEnd = {2, 0};
    const size_t before = g.CellCount();
    DeleteSelectedCols(g);
    EXPECT_EQ(g.CellCount(), before - 2);  // "Apple" and "Яблоко" in column C
    EXPECT_EQ(g.GetCell(1, 0).Text(), "apple pie");
    EXPECT_EQ(g.GetCell(0, 2).Text(), "APPLE");
}

TEST_F(SheetCommands, SelectionAsTabSeparatedText) {
    g.SelExtending = true;
    g.SelStart = {0, 0};
    g.SelEnd = {3, 2};
    // Columns 0 to 3 of rows 0 to 2 become four tab-separated fields per line, each line ending in
    // CR LF, with empty cells as empty fields.
    EXPECT_EQ(SelectionAsText(g), "\tApple\t\tapple pie\r\n\t\t\t\r\nAPPLE\t\t\t\r\n");
}

}  // namespace
