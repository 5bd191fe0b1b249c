// The sheet's commands on the model: find, hide and show whole rows, delete the rows or columns
// of the selection, and the selection as tab-separated text for other programs. Pure C++.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document/grid_types.h"

namespace zentra::report {

class TKelvoGrid;

struct TFindOptions {
    bool WholeCell = false;
    bool MatchCase = false;
    bool FromStart = false;
};

// The first cell at or after `start` (row by row, left to right, up to the last used row) whose
// text equals (whole cell) or contains the text; cp1251, compared upper-cased without match case.
std::optional<TCellPos> FindInSheet(const TKelvoGrid& grid, std::string_view text, TCellPos start,
                                    const TFindOptions& options);

// Repeated searches of one find dialog: the first search starts at (0, 0) with "from the start",
// else at the current cell; later ones start after the last match. A new text or new options
// start over.
class TFindSession {
  public:
    std::optional<TCellPos> Next(const TKelvoGrid& grid, std::string_view text,
                                 const TFindOptions& options);

  private:
    bool first_ = true;
    std::string text_;
    TFindOptions options_;
};

// Rows of the whole-row selection set to height 1 (hide) or, when hidden, to the default height
// (show); whole-row mode ends.
void HideSelectedRows(TKelvoGrid& grid);
void ShowSelectedRows(TKelvoGrid& grid);
// True when the whole-row selection includes a hidden row.
bool SelectionHasHiddenRow(const TKelvoGrid& grid);

// Removes every row (column) the selection spans; the block selection ends.
void DeleteSelectedRows(TKelvoGrid& grid);
void DeleteSelectedCols(TKelvoGrid& grid);

// The selection rectangle's texts: cells separated by tabs, rows by CR LF (cp1251).
std::string SelectionAsText(const TKelvoGrid& grid);

}  // namespace zentra::report
