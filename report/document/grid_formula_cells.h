// Cell reading of formulas over a print grid: references through the grid's parser, texts of
// the covering cells, sums over the stored cells of a rectangle. Shared by the document engine
// and the expression editor's syntax check.
#pragma once

#include "formula_compiler.h"

namespace zentra::report {

class TKelvoGrid;

class TGridFormulaCells : public script::IFormulaCells {
  public:
    explicit TGridFormulaCells(const TKelvoGrid& g) : g_(g) {}
    bool CellRef(std::string_view name, int& col, int& row) override;
    std::string CellText(int col, int row) override;
    double SumRange(int c1, int r1, int c2, int r2) override;

  private:
    const TKelvoGrid& g_;
};

}  // namespace zentra::report
