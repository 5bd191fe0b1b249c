// Edits of the cell format and cell size dialogs on the model: only the attributes the user
// changed reach the selected cells, and sizes go to the current, the selected or every column
// and row. Pure C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "document/cell_format.h"

namespace zentra::report {

class TKelvoGrid;

// The attributes changed in the cell format dialog; an unset field was not touched.
struct TFormatChanges {
    std::optional<std::string> DataFormat;  // cp1251
    std::optional<TColor> FillColor;
    std::optional<bool> WordWrap;
    std::optional<int> Angle;
    std::optional<uint8_t> VertAlign;
    std::optional<uint8_t> HorzAlign;
    std::optional<bool> Join;  // true: join each selected block; false: unjoin the current cell

    bool Empty() const {
        return !DataFormat && !FillColor && !WordWrap && !Angle && !VertAlign && !HorzAlign &&
               !Join;
    }
};

// Applies the changes to the current cell, then to every selected cell (the current cell alone
// without a block selection), keeping each cell's other attributes. Joining takes each selected
// block of more than one cell unless the current cell is joined already.
void ApplyFormatChanges(TKelvoGrid& grid, const TFormatChanges& changes);

// Size units per centimetre in the cell size dialog.
inline constexpr int kSizeUnitsPerCm = 32;
// A size in centimetres as stored units (rounded, at least 2 so that it is never hidden).
int SizeFromCm(double cm);
double SizeToCm(int units);

enum class ESizeScope { CurrentCell, Selection, WholeDocument };

// Sets the current cell's column width and row height, then those of the selection rectangle
// (when a block is selected) or of every column and row of the sheet. The used range of the
// sheet does not move: sizing empty columns and rows makes no pages and no exported cells.
void ApplyCellSizes(TKelvoGrid& grid, int width, int height, ESizeScope scope);

}  // namespace zentra::report
