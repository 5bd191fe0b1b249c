// The drawing rules of the browser's lists (plain CellStyle values) applied to a grid cell.
#pragma once

#include "dbgrid_ex.h"
#include "display_rules.h"

namespace zentra::catalogue {

void applyCellStyle(const CellStyle& s, grid::CellLook& look);

}  // namespace zentra::catalogue
