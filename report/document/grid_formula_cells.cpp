// Formula cell reading over the print grid.
#include "grid_formula_cells.h"

#include <algorithm>

#include "cell_ref.h"
#include "kelvo_grid.h"

namespace zentra::report {

// A reference such as "B7" or "$B$7" as a 0-based column and row.
bool TGridFormulaCells::CellRef(std::string_view name, int& col, int& row) {
    auto ref = ParseCellRef(name);
    if (!ref) return false;
    col = ref->Col;
    row = ref->Row - 1;
    return true;
}

// The text of the cell covering the position; empty when there is none.
std::string TGridFormulaCells::CellText(int col, int row) {
    const TCellData* c = g_.FindCell(col, row);
    return c ? c->Text : std::string();
}

// Only stored cells can hold numbers, so a range walks the stored rows, not the sheet.
double TGridFormulaCells::SumRange(int c1, int r1, int c2, int r2) {
    double s = 0;
    const int last = std::min(r2, g_.HighestRow());
    for (int r = std::max(r1, 0); r <= last; ++r) {
        for (const auto& cell : g_.RowCells(r)) {
            if (cell->IsPlaceholder() || cell->Col < c1 || cell->Col > c2) continue;
            s += script::FormulaNumber(script::FormulaFromCellText(cell->Text));
        }
    }
    return s;
}

}  // namespace zentra::report
