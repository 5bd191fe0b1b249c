/*
 * Computes one step of the sheet view's current cell. A forward step out of a join starts from the
 * join's far edge; the loop then advances cell by cell past hidden columns or rows and join
 * interiors, and returns the original position when the sheet edge is reached.
 */
#include "sheet_navigation.h"

#include <cassert>

#include "document/kelvo_grid.h"

namespace zentra::report {

namespace {

bool hiddenAt(const TKelvoGrid& g, int col, int row, int dCol) {
    // A horizontal step checks the column's width and a vertical step the row's height.
    return dCol != 0 ? g.ColWidth(col) == kHiddenSize : g.RowHeight(row) == kHiddenSize;
}

}  // namespace

TCellPos StepCell(const TKelvoGrid& grid, TCellPos from, int dCol, int dRow) {
    assert((dCol == 0) != (dRow == 0));
    TCellPos p = from;
    // Leaving a join forwards starts from its far side.
    if (const TCellData* here = grid.FindCell(from.Col, from.Row); here && here->IsJoined()) {
        if (dCol > 0) p.Col = here->LastCol;
        if (dRow > 0) p.Row = here->LastRow;
    }
    while (true) {
        const int c = p.Col + dCol, r = p.Row + dRow;
        // At the edge the original position comes back, even after hidden cells or join interiors
        // were already skipped.
        if (c < 0 || r < 0 || c > kLastNavigableIndex || r > kLastNavigableIndex) return from;
        p = {c, r};
        if (hiddenAt(grid, c, r, dCol)) continue;
        const TCellData* cell = grid.FindCell(c, r);
        if (cell && cell->IsJoined()) {
            const bool interior = cell->Col != c || cell->Row != r;
            if (interior && (dCol > 0 || dRow > 0)) {
                // A forward step into an interior jumps to the join's last column or row, and the
                // next pass steps beyond it.
                p = {dCol ? cell->LastCol : c, dRow ? cell->LastRow : r};
                continue;
            }
            // A backward step into an interior lands on the join's master cell.
            if (interior) return {cell->Col, cell->Row};
        }
        return p;
    }
}

}  // namespace zentra::report
