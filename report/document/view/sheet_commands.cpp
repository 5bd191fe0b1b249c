/*
 * Implements the sheet's commands on a TKelvoGrid: a forward text search, a session that repeats
 * it past the current cell, hiding and showing rows, deleting the selected rows or columns, and
 * copying the selection as text. Every command starts by taking the selection rectangle from the
 * grid's active cell or from its selection start and end. The two deletions then collapse the
 * selection back onto the active cell.
 */
#include "sheet_commands.h"

#include <algorithm>

#include "document/kelvo_grid.h"
#include "text/cp1251.h"

namespace zentra::report {

namespace {

// Hide, show and the hidden-row check never touch rows past this index, even when the selection
// reaches further.
constexpr int kMaxIndex = 65535;

// The normalised selection rectangle, 0-based.
TBlock selection(const TKelvoGrid& g) {
    // Outside extending or whole-row mode, the selection is just the active cell.
    if (!g.SelExtending && !g.SelRows) return {g.ActiveCol, g.ActiveRow, g.ActiveCol, g.ActiveRow};
    return {std::min(g.SelStart.Col, g.SelEnd.Col), std::min(g.SelStart.Row, g.SelEnd.Row),
            std::max(g.SelStart.Col, g.SelEnd.Col), std::max(g.SelStart.Row, g.SelEnd.Row)};
}

bool matches(std::string_view cell, std::string_view text, const TFindOptions& o) {
    if (!o.MatchCase) {
        // Both sides are upper-cased in cp1251 on every call, so the case-insensitive compare
        // works on copies.
        const std::string a = text::upperCp1251(cell), b = text::upperCp1251(text);
        return o.WholeCell ? a == b : a.find(b) != std::string::npos;
    }
    return o.WholeCell ? cell == text : cell.find(text) != std::string_view::npos;
}

void endBlock(TKelvoGrid& g) {
    g.SelExtending = g.SelRows = false;
    g.SelectedBlocks.clear();
    // The selection collapses onto the active cell, so a later selection() call yields that single
    // cell.
    g.SelStart = g.SelEnd = {g.ActiveCol, g.ActiveRow};
}

}  // namespace

std::optional<TCellPos> FindInSheet(const TKelvoGrid& grid, std::string_view text, TCellPos start,
                                    const TFindOptions& options) {
    if (text.empty()) return std::nullopt;
    // The search stops at the lower of HighestRow and LastRow.
    const int last = std::min(grid.HighestRow(), grid.LastRow());
    for (int r = std::max(start.Row, 0); r <= last; ++r) {
        // Stored cells only: an empty position can never match a non-empty text.
        for (const auto& c : grid.RowCells(r)) {
            // In the start row, cells left of the start are skipped, but the start cell itself can
            // match; Next adds one column to move past it.
            if (r == start.Row && c->Col < start.Col) continue;
            // Placeholder cells and cells past the last used column never match.
            if (c->IsPlaceholder() || c->Col > grid.LastCol()) continue;
            if (matches(c->Text, text, options)) return TCellPos{c->Col, r};
        }
    }
    return std::nullopt;
}

std::optional<TCellPos> TFindSession::Next(const TKelvoGrid& grid, std::string_view text,
                                           const TFindOptions& o) {
    // A change of text or of any of the three options resets the session to a first search.
    if (text != text_ || o.WholeCell != options_.WholeCell || o.MatchCase != options_.MatchCase ||
        o.FromStart != options_.FromStart) {
        first_ = true;
        text_ = std::string(text);
        options_ = o;
    }
    TCellPos start{grid.ActiveCol, grid.ActiveRow};
    // A first search with FromStart begins at (0, 0); without it, it begins at the active cell
    // itself. Later searches begin one column right of the active cell, e.g. active (3, 7) gives
    // start (4, 7), so a match the caller made current is not found again.
    if (first_ && o.FromStart)
        start = {0, 0};
    else if (!first_)
        ++start.Col;
    first_ = false;
    return FindInSheet(grid, text, start, o);
}

void HideSelectedRows(TKelvoGrid& grid) {
    const TBlock b = selection(grid);
    // Rows past kMaxIndex are not touched even when the selection reaches further.
    for (int r = b.Top; r <= b.Bottom && r <= kMaxIndex; ++r)
        grid.SetRowHeight(r, kHiddenSize);
    grid.SelRows = false;
}

void ShowSelectedRows(TKelvoGrid& grid) {
    const TBlock b = selection(grid);
    for (int r = b.Top; r <= b.Bottom && r <= kMaxIndex; ++r)
        if (grid.RowHeight(r) == kHiddenSize) grid.SetRowHeight(r, kDefaultRowHeight);
    grid.SelRows = false;
}

bool SelectionHasHiddenRow(const TKelvoGrid& grid) {
    // Outside whole-row mode the answer is false, whatever the heights.
    if (!grid.SelRows) return false;
    const TBlock b = selection(grid);
    for (int r = b.Top; r <= b.Bottom && r <= kMaxIndex; ++r)
        if (grid.RowHeight(r) == kHiddenSize) return true;
    return false;
}

void DeleteSelectedRows(TKelvoGrid& grid) {
    const TBlock b = selection(grid);
    // Rows beyond the used ones hold nothing to remove.
    for (int r = std::min(b.Bottom, std::max(grid.LastRow(), 0)); r >= b.Top; --r)
        grid.DeleteRow(r);
    endBlock(grid);
}

void DeleteSelectedCols(TKelvoGrid& grid) {
    const TBlock b = selection(grid);
    // Same capping and bottom-up order as the row deletion, over columns.
    for (int c = std::min(b.Right, std::max(grid.LastCol(), 0)); c >= b.Left; --c)
        grid.DeleteCol(c);
    endBlock(grid);
}

std::string SelectionAsText(const TKelvoGrid& grid) {
    const TBlock b = selection(grid);
    // The max with Left keeps at least one column: with Left 4 and LastCol 2, right is 4, not 2.
    // The bottom is clamped the same way.
    const int right = std::min(b.Right, std::max(grid.LastCol(), b.Left));
    const int bottom = std::min(b.Bottom, std::max(grid.LastRow(), b.Top));
    std::string out;
    for (int r = b.Top; r <= bottom; ++r) {
        for (int c = b.Left; c <= right; ++c) {
            if (c > b.Left) out += '\t';
            const TCellData* cell = grid.FindCell(c, r);
            // FindCell can return a cell whose own position differs from (c, r); only a cell
            // standing at (c, r) adds its text, so that field stays empty.
            if (cell && cell->Col == c && cell->Row == r) out += cell->Text;
        }
        // Every row, the last included, ends with CR LF.
        out += "\r\n";
    }
    return out;
}

}  // namespace zentra::report
