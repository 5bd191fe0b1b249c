// The cell format and cell size edits over the grid.
#include "cell_edits.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "document/kelvo_grid.h"

namespace zentra::report {

namespace {

// Writes the changed attributes into one cell (the master for a position inside a join).
void ApplyToCell(TKelvoGrid& grid, int col, int row, const TFormatChanges& ch) {
    TCellHandle cell = grid.GetCell(col, row);
    if (ch.DataFormat) cell.SetDataFormat(*ch.DataFormat);
    if (ch.FillColor) cell.SetFillColor(*ch.FillColor);
    if (ch.WordWrap) {
        // Only the kOptWordWrap bit is set or cleared; the cell's other option bits stay as they
        // were.
        const uint8_t opts = cell.Options();
        cell.SetOptions(*ch.WordWrap ? (opts | kOptWordWrap)
                                     : static_cast<uint8_t>(opts & ~kOptWordWrap));
    }
    if (ch.Angle) cell.SetAngle(*ch.Angle);
    if (ch.VertAlign) cell.SetVertAlign(*ch.VertAlign);
    if (ch.HorzAlign) cell.SetHorzAlign(*ch.HorzAlign);
}

}  // namespace

void ApplyFormatChanges(TKelvoGrid& grid, const TFormatChanges& ch) {
    if (ch.Empty()) return;
    // A block counts only for an extending selection that is not made of whole rows or whole
    // columns; otherwise attributes reach the active cell alone.
    const bool block = grid.SelExtending && !grid.SelRows && !grid.SelCols;
    const bool attrs =
        ch.DataFormat || ch.FillColor || ch.WordWrap || ch.Angle || ch.VertAlign || ch.HorzAlign;
    if (attrs) {
        // The active cell is written first and again when it lies in the selection; writing the
        // same values twice leaves it unchanged.
        ApplyToCell(grid, grid.ActiveCol, grid.ActiveRow, ch);
        if (block) {
            for (const TCellPos& p : grid.GetSelectedCells())
                ApplyToCell(grid, p.Col, p.Row, ch);
        }
    }
    if (ch.Join) {
        if (*ch.Join) {
            // Joining needs a block selection and an active cell that is not joined yet;
            // single-cell blocks are skipped.
            if (!grid.GetActiveCell().IsJoined() && block) {
                for (const TBlock& b : grid.GetSelectedBlocks())
                    if (b.Right > b.Left || b.Bottom > b.Top)
                        grid.Join(b.Left, b.Top, b.Right, b.Bottom);
            }
        } else {
            // Unjoining touches only the active cell, whatever else is selected.
            grid.GetActiveCell().Unjoin();
        }
    }
    assert(grid.CheckInvariants().empty());
    grid.Changed();
}

int SizeFromCm(double cm) {
    // For example 2.5 cm gives 80 units; 0 cm is raised to 2 units, and anything above 65535 units
    // is cut to 65535.
    const double units = std::round(cm * kSizeUnitsPerCm);
    return static_cast<int>(std::clamp(units, 2.0, 65535.0));
}

double SizeToCm(int units) {
    return static_cast<double>(units) / kSizeUnitsPerCm;
}

void ApplyCellSizes(TKelvoGrid& grid, int width, int height, ESizeScope scope) {
    assert(width >= 0 && width <= 65535 && height >= 0 && height <= 65535);
    // Sizing never changes which columns and rows are in use.
    const int lastCol = grid.LastCol(), lastRow = grid.LastRow();
    grid.SetColWidth(grid.ActiveCol, width);
    grid.SetRowHeight(grid.ActiveRow, height);
    if (scope == ESizeScope::WholeDocument) {
        // Columns and rows share one loop because both run over the same index range
        // 0..kMaxGridIndex.
        for (int i = 0; i <= kMaxGridIndex; ++i) {
            grid.SetColWidth(i, width);
            grid.SetRowHeight(i, height);
        }
    } else if (scope == ESizeScope::Selection && grid.SelExtending) {
        TBlock b = grid.GetSelectionRect();
        // The selection rectangle's bounds sit one above the indices SetColWidth and SetRowHeight
        // take, hence the -1 on both ends.
        for (int c = b.Left - 1; c <= b.Right - 1; ++c)
            grid.SetColWidth(c, width);
        for (int r = b.Top - 1; r <= b.Bottom - 1; ++r)
            grid.SetRowHeight(r, height);
    }
    grid.SetLastColRow(lastCol, lastRow);
    grid.Changed();
}

}  // namespace zentra::report
