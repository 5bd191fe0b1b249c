// Moving the current cell of the sheet view: one step in a direction skipping hidden columns
// and rows and moving past the interior of joins, clamped to the sheet.
#pragma once

#include "document/grid_types.h"

namespace zentra::report {

class TKelvoGrid;

inline constexpr int kLastNavigableIndex = 65534;

// The position one step from `from` (dCol, dRow each -1, 0 or 1, one of them 0). A step into
// the interior of a join goes on past its far side (forwards) or to its master (backwards);
// hidden columns and rows are stepped over; at the edge of the sheet the position stays.
TCellPos StepCell(const TKelvoGrid& grid, TCellPos from, int dCol, int dRow);

}  // namespace zentra::report
