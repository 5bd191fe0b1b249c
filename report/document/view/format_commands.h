// The formatting commands of the preview window on the model: attributes for every selected
// cell, style bits, joins, borders of the selected blocks, and the names the window shows and
// proposes. Pure C++, so the window stays a thin view and the rules are tested without it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "document/kelvo_grid.h"

namespace zentra::report {

// True when the formatting controls apply: a single cell or a block, never whole rows or columns.
bool FormattingAllowed(const TKelvoGrid& grid);

// Calls `apply` once for every distinct cell of the selection (a join counts once, through its
// first cell). The grid's OnChange is raised once afterwards.
void ForEachSelectedCell(TKelvoGrid& grid, const std::function<void(TCellHandle&)>& apply);

// Sets or clears one font style bit (kFontBold, kFontItalic, kFontUnderline) on every selected
// cell, leaving every other attribute of each cell as it was.
void SetSelectionStyleBit(TKelvoGrid& grid, uint8_t bit, bool on);

// When the current cell is joined its join is removed; otherwise every selected block is joined
// on its first cell. Answers true when something was joined.
bool ToggleSelectionJoin(TKelvoGrid& grid);

// Line styles of the border popup and the bits of one edge in a cell's frames
// (byte 0 left, 1 top, 2 right, 3 bottom).
enum : uint8_t { kLineThin = 1, kLineThick = 2, kLineDotted = 32 };
enum class EEdge { Left = 0, Top = 1, Right = 2, Bottom = 3 };
constexpr uint32_t EdgeThinBit(EEdge e) {
    return uint32_t{kLineThin} << (8 * static_cast<int>(e));
}
constexpr uint32_t kOutlineThinBits = 0x01010101;
// The line style of one edge of a frames value.
constexpr uint8_t EdgeStyle(uint32_t frames, EEdge e) {
    return static_cast<uint8_t>(frames >> (8 * static_cast<int>(e)));
}

enum class EBorderApply { Edges, All, None };

// Applies borders to every selected block: All gives every cell all four edges in `style`, None
// clears every cell's borders; Edges replaces, for each edge whose thin bit is set in `edges`,
// that edge of the cells along the block's matching side by `style`, other edges unchanged.
void ApplySelectionBorders(TKelvoGrid& grid, uint32_t edges, uint8_t style, EBorderApply how);

// The name of a position as the formula bar shows it: column letters and the 1-based row ("B7").
std::string CellName(int col, int row);

// A document name (cp1251) made fit to be a file name: separators, wildcards, quotes, angle
// brackets, bars and control characters become "_", leading and trailing blanks and dots go;
// "Документ" when nothing is left.
std::string SafeDocumentFileName(std::string_view docNameCp1251);

}  // namespace zentra::report
