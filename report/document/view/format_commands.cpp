#include "format_commands.h"

#include <algorithm>
#include <cassert>
#include <set>
#include <utility>

#include "document/cell_ref.h"

namespace zentra::report {

// Formatting works on cells and blocks; whole rows or columns would touch 65536 cells each.
bool FormattingAllowed(const TKelvoGrid& grid) {
    const ESelectionKind k = grid.SelectionKind();
    return k == ESelectionKind::SingleCell || k == ESelectionKind::Block;
}

// Every selected position, joins reduced to their first cell, each cell once.
void ForEachSelectedCell(TKelvoGrid& grid, const std::function<void(TCellHandle&)>& apply) {
    std::set<std::pair<int, int>> done;
    for (const TCellPos& p : grid.GetSelectedCells()) {
        if (p.Col < 0 || p.Row < 0 || p.Col > kMaxGridIndex || p.Row > kMaxGridIndex) continue;
        TCellHandle cell = grid.GetCell(p.Col, p.Row);
        if (!done.insert({cell.Col(), cell.Row()}).second) continue;
        apply(cell);
    }
    grid.Changed();
}

// Each cell keeps its own other bits: the toggle's new state is written, not flipped.
void SetSelectionStyleBit(TKelvoGrid& grid, uint8_t bit, bool on) {
    assert(bit == kFontBold || bit == kFontItalic || bit == kFontUnderline);
    ForEachSelectedCell(grid, [&](TCellHandle& c) {
        const uint8_t style = c.FontStyle();
        const uint8_t next =
            on ? static_cast<uint8_t>(style | bit) : static_cast<uint8_t>(style & ~bit);
        if (next != style) c.SetFontStyle(next);
    });
}

// A joined current cell is split; otherwise each block becomes one join.
bool ToggleSelectionJoin(TKelvoGrid& grid) {
    TCellHandle current = grid.GetActiveCell();
    if (current.IsJoined()) {
        current.Unjoin();
        grid.Changed();
        return false;
    }
    bool joined = false;
    for (const TBlock& b : grid.GetSelectedBlocks()) {
        if (b.Left == b.Right && b.Top == b.Bottom) continue;
        grid.GetCell(b.Left, b.Top).Join(b.Right, b.Bottom);
        joined = true;
    }
    grid.Changed();
    return joined;
}

namespace {

// `frames` with one edge replaced by `style`.
uint32_t WithEdge(uint32_t frames, EEdge e, uint8_t style) {
    const int shift = 8 * static_cast<int>(e);
    return (frames & ~(uint32_t{0xFF} << shift)) | (uint32_t{style} << shift);
}

}  // namespace

// Borders block by block; an edge touches only the cells on that side of its block.
void ApplySelectionBorders(TKelvoGrid& grid, uint32_t edges, uint8_t style, EBorderApply how) {
    const uint32_t all = kOutlineThinBits * style;
    for (const TBlock& b : grid.GetSelectedBlocks()) {
        assert(b.Left <= b.Right && b.Top <= b.Bottom);
        if (how != EBorderApply::Edges) {
            for (int r = b.Top; r <= b.Bottom; ++r)
                for (int c = b.Left; c <= b.Right; ++c) {
                    TCellHandle cell = grid.GetCell(c, r);
                    const uint32_t want = how == EBorderApply::All ? all : 0;
                    if (cell.Frames() != want) cell.SetFrames(want);
                }
            continue;
        }
        auto side = [&](EEdge e, int c0, int r0, int c1, int r1) {
            if (!(edges & EdgeThinBit(e))) return;
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    TCellHandle cell = grid.GetCell(c, r);
                    const uint32_t want = WithEdge(cell.Frames(), e, style);
                    if (cell.Frames() != want) cell.SetFrames(want);
                }
        };
        side(EEdge::Top, b.Left, b.Top, b.Right, b.Top);
        side(EEdge::Bottom, b.Left, b.Bottom, b.Right, b.Bottom);
        side(EEdge::Left, b.Left, b.Top, b.Left, b.Bottom);
        side(EEdge::Right, b.Right, b.Top, b.Right, b.Bottom);
    }
    grid.Changed();
}

std::string CellName(int col, int row) {
    return ColumnName(col) + std::to_string(row + 1);
}

// Document names come from report parameters, so anything can be in them.
std::string SafeDocumentFileName(std::string_view docNameCp1251) {
    static constexpr std::string_view kBad = "/\\:*?\"<>|";
    std::string out;
    for (char ch : docNameCp1251) {
        const auto u = static_cast<unsigned char>(ch);
        out += (u < 0x20 || u == 0x7F || kBad.find(ch) != std::string_view::npos) ? '_' : ch;
    }
    const auto keep = [](char ch) { return ch != ' ' && ch != '.'; };
    const auto first = std::find_if(out.begin(), out.end(), keep);
    const auto last = std::find_if(out.rbegin(), out.rend(), keep).base();
    out = first < last ? std::string(first, last) : std::string();
    if (out.empty()) out = "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2";  // "Документ" in cp1251
    return out;
}

}  // namespace zentra::report
