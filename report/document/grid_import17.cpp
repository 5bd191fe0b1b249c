// Import of the version 1.7 print grid file. Its cells carry their attributes inline and mark
// joins cell by cell with neighbour flags, which are turned back into join rectangles here.
#include <algorithm>

#include "grid_stream.h"
#include "kelvo_grid.h"

namespace zentra::report {

namespace {

constexpr std::string_view kMagic17 = "FG1.7#RMX#Kelvo";
constexpr size_t kCell17Size = 34;

// Neighbour bits of a cell's join byte: Left and Up mark a cell that continues a join begun to its
// left or above, while Right or Down alone mark the first cell of a join.
enum : uint8_t { kJoinLeft = 1, kJoinRight = 2, kJoinUp = 4, kJoinDown = 8, kJoinAny = 15 };

// A join rectangle being rebuilt. It starts as the single cell that opened it and is widened by
// each continuation cell that touches it.
struct JoinCell {
    uint16_t Col, Row, LastCol, LastRow;
};

}  // namespace

// The long-text magic at the start.
bool LooksLikeGrid17(std::string_view bytes) {
    ByteReader r(bytes);
    // The magic sits after a 32-bit length, so both the length and the bytes must match; a buffer
    // too short to hold them is not this format.
    if (r.remaining() < 4 + kMagic17.size()) return false;
    return r.u32() == kMagic17.size() && r.bytes(kMagic17.size()) == kMagic17;
}

// Cells go into G while progress goes to progressTarget, so a loader can fill a fresh grid and
// still report on the visible one. Each cell record is a fixed part of kCell17Size bytes, followed
// by text and data format of the lengths it gives.
void ImportGrid17(TKelvoGrid& g, std::string_view bytes, TKelvoGrid& progressTarget) {
    ByteReader r(bytes);
    r.seek(4 + kMagic17.size());
    ReadSizes(r, g);
    size_t fontCount = r.count(4, "шрифты");
    // A format keeps its font as a 16-bit signed FontIndex, so more than 32767 fonts could not be
    // referenced.
    if (fontCount > 32767)
        throwDamaged("слишком много шрифтов (" + std::to_string(fontCount) + ")");
    std::vector<std::string> fonts;
    fonts.reserve(fontCount);
    for (size_t i = 0; i < fontCount; ++i) {
        fonts.push_back(r.longText());
        if (fonts.back().size() > 65535) throwDamaged("слишком длинное имя шрифта");
    }
    std::vector<int> fontIndex;  // imported font -> index in the grid's list
    for (const std::string& f : fonts)
        fontIndex.push_back(g.FontNames().IndexOf(f));

    size_t cells = r.count(kCell17Size, "ячейки");
    std::vector<JoinCell> joins;
    {
        TKelvoGrid& t = progressTarget;
        std::string name = ProgressImportName();
        t.Progress(name, 0, 0, static_cast<int>(cells), 0);
        // End sends the final progress notice (kind 2) when the block is left, whether by the last
        // cell or by a throw from a damaged record.
        struct End {
            TKelvoGrid& t;
            std::string& n;
            int total;
            ~End() { t.Progress(n, 2, 0, total, total); }
        } end{t, name, static_cast<int>(cells)};
        for (size_t i = 0; i < cells; ++i) {
            // A step notice goes out every 100 cells; for 350 cells that is after cells 100, 200
            // and 300.
            if ((i + 1) % 100 == 0)
                t.Progress(name, 1, static_cast<int>(i + 1), static_cast<int>(cells),
                           static_cast<int>(i + 1));
            uint16_t col = r.u16(), row = r.u16();
            uint8_t fontSize = r.u8(), fontStyle = r.u8();
            uint32_t frames = r.u32();
            uint8_t vAlign = r.u8(), hAlign = r.u8(), joinFlags = r.u8(), font = r.u8();
            uint32_t fill = r.u32(), fontColor = r.u32(), frameColor = r.u32();
            uint8_t group = r.u8();
            // One byte of the fixed part is read and discarded.
            r.u8();
            int8_t angle = r.i8();
            uint16_t textLen = r.u16(), formatLen = r.u16();
            uint8_t options = r.u8();
            std::string text(r.bytes(textLen));
            std::string dataFormat(r.bytes(formatLen));

            // A cell continues a join when it has the Left or Up bit, or when its byte is non-zero
            // with none of the four neighbour bits set. Such a cell is never stored: its text and
            // attributes are dropped, and it only widens a join.
            bool continuation = (joinFlags & (kJoinLeft | kJoinUp)) ||
                                ((joinFlags & kJoinAny) == 0 && joinFlags != 0);
            if (continuation) {
                // Part of an earlier join: widen the first join that holds the neighbour.
                for (JoinCell& j : joins) {
                    auto holds = [&j](int c, int rr) {
                        return c >= j.Col && c <= j.LastCol && rr >= j.Row && rr <= j.LastRow;
                    };
                    // Only the neighbour its bits point to counts. A Left cell at column 5 needs a
                    // join holding column 4 of its row; a continuation whose neighbour lies in no
                    // join is dropped.
                    if (((joinFlags & kJoinLeft) && holds(col - 1, row)) ||
                        ((joinFlags & kJoinUp) && holds(col, row - 1))) {
                        j.LastCol = std::max(j.LastCol, col);
                        j.LastRow = std::max(j.LastRow, row);
                        break;
                    }
                }
                continue;
            }
            if (g.FindCell(col, row))
                throwDamaged("ячейка [" + std::to_string(row) + "," + std::to_string(col) +
                             "] повторяется");
            TCellFormat f;
            f.FontSize = fontSize;
            f.FontStyle = fontStyle;
            f.Frames = frames;
            // An alignment above 2 is ignored, and the format keeps its default alignment.
            if (vAlign <= 2) f.VertAlign = vAlign;
            if (hAlign <= 2) f.HorzAlign = hAlign;
            // A font index outside the imported list reads as Arial, as in the current format.
            f.FontIndex = static_cast<int16_t>(
                font < fontIndex.size() ? fontIndex[font] : g.FontNames().IndexOf("Arial"));
            f.FillColor = fill;
            f.FontColor = fontColor;
            f.FrameColor = frameColor;
            f.Angle = angle;
            f.Options = options;
            f.DataFormat = std::move(dataFormat);
            // A format equal to the new one is shared; only a new combination of attributes is
            // appended.
            TCellFormat* same = g.Formats().FindEqual(f, nullptr);
            TCellFormat& target = same ? *same : g.Formats().Append(f);

            TCellData& c = g.CreateCell(col, row);
            c.Text = std::move(text);
            c.GroupIndex = group;
            g.SetFormatIndex(c, target.Index);
            // Any stored cell with join bits opens a 1x1 join. If no later cell continues it, it
            // stays 1x1 and is skipped below.
            if (joinFlags != 0) joins.push_back({col, row, col, row});
        }
    }
    // Join rectangles may not overlap one another or cover other cells.
    size_t placeholders = 0;
    for (const JoinCell& j : joins) {
        // Each join adds one placeholder per row below its first; a join over rows 3 to 6 adds 3.
        // The total over all joins is capped before any join is made.
        placeholders += j.LastRow - j.Row;
        if (placeholders > kMaxLoadedPlaceholders)
            throwDamaged("слишком большие объединения ячеек");
    }
    for (const JoinCell& j : joins) {
        if (j.LastCol == j.Col && j.LastRow == j.Row) continue;
        for (int row = j.Row; row <= j.LastRow; ++row) {
            const auto& cells = g.RowCells(row);
            // Starts at the first cell whose last column reaches the join's first column, so a
            // cell to the left whose own join reaches into the rectangle is caught too.
            auto it = std::lower_bound(cells.begin(), cells.end(), int(j.Col) - 0,
                                       [](const auto& c, int v) { return c->LastCol < v; });
            // Any cell in the rectangle other than the join's first cell means an overlap. This
            // includes the placeholders of a join made earlier in this loop.
            for (; it != cells.end() && (*it)->Col <= j.LastCol; ++it)
                if (!((*it)->Col == j.Col && (*it)->Row == j.Row))
                    throwDamaged("объединения ячеек перекрываются");
        }
        // The rectangle has just been shown to hold only its first cell, so Join removes nothing
        // of value.
        g.Join(j.Col, j.Row, j.LastCol, j.LastRow);
    }

    // Each later section is read only while bytes remain, so the data may end after the cells or
    // after any of these sections.
    if (!r.atEnd()) ReadPageSettings(r, g);
    if (!r.atEnd()) {
        ReadHeaderGroups(r, g);
        ReadFixedCols(r, g);
    }
    if (!r.atEnd()) ReadPageBreaks(r, g);
    if (!r.atEnd()) {
        std::string top = r.longText();
        std::string bottom = r.longText();
        // Titles are saved with a 16-bit length, so a longer one is refused here.
        if (top.size() > 65535 || bottom.size() > 65535) throwDamaged("слишком длинный колонтитул");
        g.SetTitles(std::move(top), std::move(bottom));
    }
}

}  // namespace zentra::report
