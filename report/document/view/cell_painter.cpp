/*
 * Paints the grid through ICanvas. DrawSheet lays out the visible columns and rows from the view's
 * top-left cell, draws the white ground, grid lines and page breaks, then hands each visible cell
 * to DrawCell once, then draws pictures and page edges. DrawCell formats the cell's text, fills,
 * hatches, lays out and aligns its lines and draws its borders. Positions are sheet pixels that
 * Mapper turns into device pixels by origin and scale; neighbouring cells share one pixel line, so
 * each column and row adds its drawn size minus one.
 */
#include "cell_painter.h"

#include <algorithm>
#include <cassert>

#include "document/text_layout.h"
#include "paging.h"

namespace zentra::report {
namespace {

constexpr int kMaxIndex = 65535;
// Point sizes become pixels at 96 per inch: 12 pt gives 16 px before the view scale is applied.
constexpr double kPointsToPixels = 96.0 / 72.0;

// Maps sheet pixels to device pixels as origin plus value times scale: with OriginX 10 and Scale
// 2, x 5 lands at 20.
struct Mapper {
    const TPaintSetup& s;
    double X(double x) const { return s.OriginX + x * s.Scale; }
    double Y(double y) const { return s.OriginY + y * s.Scale; }
    TRectF R(double l, double t, double r, double b) const { return {X(l), Y(t), X(r), Y(b)}; }
};

// Bytes are compared unsigned so that cp1251 letters above 127 count as visible text.
bool textIsBlank(std::string_view t) {
    for (char c : t)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

// True when the line at index i is the last line of its paragraph (a line break or the end of
// the text follows it).
bool endsParagraph(std::string_view text, const std::vector<std::string_view>& lines, size_t i) {
    // The lines are views into `text`, so the bytes between the end of this line and the start of
    // the next are the ones the layout dropped; a CR or LF among them ends the paragraph.
    if (i + 1 == lines.size()) return true;
    const char* end = lines[i].data() + lines[i].size();
    const char* next = lines[i + 1].data();
    for (const char* p = end; p < next && p < text.data() + text.size(); ++p)
        if (*p == '\r' || *p == '\n') return true;
    return false;
}

// One justified line: the spare width spread evenly between its words.
void drawJustified(ICanvas& canvas, const Mapper& m, std::string_view line, double left,
                   double right, double top, double lineHeight, const TRectF& clip,
                   ITextMeasurer& meas, const TFontSpec& face, const TCanvasFont& font,
                   TColor colour) {
    // Words are split on spaces, so runs of spaces collapse into one gap.
    std::vector<std::string_view> words;
    size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && line[p] == ' ')
            ++p;
        size_t e = p;
        while (e < line.size() && line[e] != ' ')
            ++e;
        if (e > p) words.push_back(line.substr(p, e - p));
        p = e;
    }
    // A line with fewer than two words has no gap to widen and is drawn left-aligned.
    if (words.size() < 2) {
        canvas.Text(m.R(left, top, right, top + lineHeight), clip, line, font, colour,
                    ETextAlign::Left);
        return;
    }
    double total = 0;
    std::vector<int> widths;
    for (auto w : words) {
        widths.push_back(meas.TextWidth(face, w));
        total += widths.back();
    }
    // The spare width is shared among the gaps, never below zero: in a 100 px box, words of 30, 20
    // and 10 px get gaps of 20 px; an overfull line gets no gaps and is left to the clip.
    const double gap =
        std::max(0.0, (right - left - total) / static_cast<double>(words.size() - 1));
    double x = left;
    for (size_t i = 0; i < words.size(); ++i) {
        canvas.Text(m.R(x, top, x + widths[i], top + lineHeight), clip, words[i], font, colour,
                    ETextAlign::Left);
        x += widths[i] + gap;
    }
}

// Draws one border edge of the rectangle: `side` 0 left, 1 top, 2 right, 3 bottom.
void drawEdge(ICanvas& canvas, const Mapper& m, uint8_t edge, int side, double l, double t,
              double r, double b, TColor colour) {
    ELineStyle style;
    int width;
    bool dbl;
    // When EdgeStyle answers false this edge has no line at all.
    if (!EdgeStyle(edge, style, width, dbl)) return;
    const double k = m.s.Scale;
    auto line = [&](double offset) {
        switch (side) {
            case 0:
                canvas.Line(m.X(l + offset), m.Y(t), m.X(l + offset), m.Y(b), colour, width * k,
                            style);
                break;
            case 1:
                canvas.Line(m.X(l), m.Y(t + offset), m.X(r), m.Y(t + offset), colour, width * k,
                            style);
                break;
            case 2:
                canvas.Line(m.X(r + offset), m.Y(t), m.X(r + offset), m.Y(b), colour, width * k,
                            style);
                break;
            default:
                canvas.Line(m.X(l), m.Y(b + offset), m.X(r), m.Y(b + offset), colour, width * k,
                            style);
                break;
        }
    };
    // A double edge is two thin lines one sheet pixel on either side of the edge.
    if (dbl) {
        line(-1);
        line(1);
    } else {
        line(0);
    }
}

}  // namespace

bool EdgeStyle(uint8_t edge, ELineStyle& style, int& width, bool& isDouble) {
    isDouble = false;
    width = 1;
    style = ELineStyle::Solid;
    if (edge & 1) return true;
    if (edge & 8) {
        isDouble = true;
        return true;
    }
    if (edge & 2) {
        width = 2;
        return true;
    }
    if (edge & 4) {
        width = 4;
        return true;
    }
    if (edge & 16)
        style = ELineStyle::Dash;
    else if (edge & 32)
        style = ELineStyle::Dot;
    else if (edge & 64)
        style = ELineStyle::DashDot;
    else if (edge & 128)
        style = ELineStyle::DashDotDot;
    else
        return false;
    return true;
}

// Indices are clamped to 0..kMaxIndex and an empty range gives 0; two columns drawn 65 and 41 wide
// give 64 + 40 = 104.
double SpanWidth(const TKelvoGrid& grid, int firstCol, int lastCol) {
    double w = 0;
    for (int c = std::max(firstCol, 0); c <= lastCol && c <= kMaxIndex; ++c)
        w += grid.DrawnColWidth(c) - 1;
    return w;
}

double SpanHeight(const TKelvoGrid& grid, int firstRow, int lastRow) {
    double h = 0;
    for (int r = std::max(firstRow, 0); r <= lastRow && r <= kMaxIndex; ++r)
        h += grid.DrawnRowHeight(r) - 1;
    return h;
}

void DrawCell(ICanvas& canvas, const TKelvoGrid& grid, const TCellData& cell, double x, double y,
              int overflowLimit, const TPaintSetup& setup) {
    // A measurer, format settings and a cell format are required.
    assert(setup.Measurer && setup.Settings && cell.Format);
    const Mapper m{setup};
    const TCellFormat& f = *cell.Format;
    const double w = SpanWidth(grid, cell.Col, cell.LastCol);
    const double h = SpanHeight(grid, cell.Row, cell.LastRow);
    const bool joined = cell.IsJoined();
    TDisplayText computed;
    // The reference binds either to the cached display text or to the local `computed`, which
    // lives until the end of the function.
    const TDisplayText& shown =
        setup.DisplayTexts
            ? setup.DisplayTexts->Get(cell.Text, f.DataFormat, setup.RawData, *setup.Settings)
            : (computed = FormatCellText(cell.Text, f.DataFormat, setup.RawData, *setup.Settings));
    // Nothing visible is skipped: empty text, no join, white fill, no frames and no failure mark.
    if (shown.Text.empty() && !joined && f.FillColor == kWhite && f.Frames == 0 && !shown.Failed &&
        !(f.Options & kOptFormulaFailed))
        return;
    ITextMeasurer& meas = *setup.Measurer;
    const TFontSpec face{grid.FontNames().NameOf(f.FontIndex), f.FontSize, f.FontStyle};
    // Rotated text never wraps.
    const bool wrap = (f.Options & kOptWordWrap) && f.Angle == 0;

    // Overflow: a plain left-aligned text spreads over the empty cells to its right.
    double right = x + w;
    // Only plain left-aligned, unwrapped, unrotated text that is not joined overflows. The loop
    // widens the area while the text is wider than it less 5 px and the cell to the right is
    // missing or empty, up to overflowLimit: a 150 px text in 64 px columns covers three columns
    // (63, 126, then 189 px).
    if (!shown.Text.empty() && !(f.Options & kOptWordWrap) && f.HorzAlign == 0 && f.Angle == 0 &&
        !joined) {
        const int tw = meas.TextWidth(face, shown.Text);
        int c = cell.LastCol;
        while (tw > right - x - 5 && c < overflowLimit) {
            const TCellData* next = grid.FindCell(c + 1, cell.Row);
            if (next && !next->Text.empty()) break;
            ++c;
            right += grid.DrawnColWidth(c) - 1;
        }
    }
    const TRectF area = m.R(x, y, right, y + h);

    // On screen any cell with text, a join or a colour is filled; on paper only a non-white colour
    // is.
    const bool fill = setup.OnScreen ? (!cell.Text.empty() || joined || f.FillColor != kWhite)
                                     : f.FillColor != kWhite;
    // On screen the fill leaves the cell's grid lines showing; on paper it covers the whole
    // rectangle so neighbouring fills meet without a seam.
    // The sheet's ground is white already: a white fill matters only where it covers grid
    // lines, over a join or over the columns a text overflows into.
    const bool groundOnly = setup.OnScreen && f.FillColor == kWhite && !joined && right == x + w;
    // On screen the fill starts one pixel in from the left and top edges, leaving those grid lines
    // visible.
    if (fill && !groundOnly)
        canvas.FillRect(setup.OnScreen ? m.R(x + 1, y + 1, right, y + h) : area, f.FillColor);
    // Hatching appears only in raw-data mode for texts longer than one character: a formula
    // (leading '=') is hatched only on screen, a value reference ("[@") on every device, and an
    // on-screen formula holding "[@" gets only the formula hatch.
    if (setup.RawData && cell.Text.size() > 1) {
        const bool formula = cell.Text[0] == '=';
        const bool valueRef = cell.Text.find("[@") != std::string::npos;
        if (formula && setup.OnScreen)
            canvas.HatchRect(area, kFormulaHatch);
        else if (valueRef)
            canvas.HatchRect(area, kValueRefHatch);
    }
    // The error mark is a 2-pixel bar along the bottom of the cell's own width, not of any
    // overflow.
    if (setup.OnScreen && (shown.Failed || (f.Options & kOptFormulaFailed)))
        canvas.FillRect(m.R(x, y + h - 2, x + w, y + h), kErrorMarkColour);

    if (!textIsBlank(shown.Text)) {
        const TCanvasFont font{face.Name, f.FontSize * kPointsToPixels * setup.Scale, f.FontStyle};
        // The text box is inset 3 pixels on the left, 1 at the top and bottom and 2 on the right,
        // and its right edge follows the overflow.
        const double boxL = x + 3, boxT = y + 1, boxR = right - 2, boxB = y + h - 1;
        if (f.Angle != 0) {
            canvas.RotatedText(m.R(x + 1, y + 1, right - 1, y + h - 1), shown.Text, font,
                               f.FontColor, f.Angle);
        } else {
            const auto lines =
                LayoutLines(shown.Text, wrap, static_cast<int>(boxR - boxL), meas, face);
            const double lh = meas.LineHeight(face);
            const double blockH = lh * static_cast<double>(lines.size());
            double top = boxT;
            // Alignment 1 ends the block at the box bottom, even above the top when it is
            // overfull; alignment 2 centres it but never starts above the box top; other values
            // start at the top.
            if (f.VertAlign == 1)
                top = boxB - blockH;
            else if (f.VertAlign == 2)
                top = std::max(boxT, boxT + (boxB - boxT - blockH) / 2);
            for (size_t i = 0; i < lines.size(); ++i) {
                const double ly = top + lh * static_cast<double>(i);
                // Alignment 3 justifies every line except the last of each paragraph, which falls
                // through to left alignment.
                if (f.HorzAlign == 3 && !endsParagraph(shown.Text, lines, i)) {
                    drawJustified(canvas, m, lines[i], boxL, boxR, ly, lh, area, meas, face, font,
                                  f.FontColor);
                    continue;
                }
                const ETextAlign align = f.HorzAlign == 1   ? ETextAlign::Right
                                         : f.HorzAlign == 2 ? ETextAlign::Centre
                                                            : ETextAlign::Left;
                // Each line is clipped to the whole cell area, overflow columns included.
                canvas.Text(m.R(boxL, ly, boxR, ly + lh), area, lines[i], font, f.FontColor, align);
            }
        }
    }

    const uint32_t fr = f.Frames;
    // Frames packs four edge bytes: the low byte is the left edge, then top, right and bottom;
    // edges follow the cell's own width, not its overflow.
    if (fr) {
        const double l = x, t = y, r = x + w, b = y + h;
        drawEdge(canvas, m, static_cast<uint8_t>(fr >> 8), 1, l, t, r, b, f.FrameColor);
        drawEdge(canvas, m, static_cast<uint8_t>(fr >> 24), 3, l, t, r, b, f.FrameColor);
        drawEdge(canvas, m, static_cast<uint8_t>(fr), 0, l, t, r, b, f.FrameColor);
        drawEdge(canvas, m, static_cast<uint8_t>(fr >> 16), 2, l, t, r, b, f.FrameColor);
    }
}

// Answers the first column whose end reaches the width, so a partly visible column is included; at
// least leftCol, at most kMaxIndex. With 100 px and 64 px columns (63 each) it answers leftCol +
// 1.
int LastVisibleCol(const TKelvoGrid& grid, int leftCol, double width) {
    int c = leftCol;
    double x = grid.DrawnColWidth(c) - 1;
    while (x < width && c < kMaxIndex) {
        ++c;
        x += grid.DrawnColWidth(c) - 1;
    }
    return c;
}

int LastVisibleRow(const TKelvoGrid& grid, int topRow, double height) {
    int r = topRow;
    double y = grid.DrawnRowHeight(r) - 1;
    while (y < height && r < kMaxIndex) {
        ++r;
        y += grid.DrawnRowHeight(r) - 1;
    }
    return r;
}

void DrawSheet(ICanvas& canvas, const TKelvoGrid& grid, const TSheetView& view,
               const TPaintSetup& setup) {
    const Mapper m{setup};
    const double k = setup.Scale;
    // The view's size in device pixels divided by the scale gives its size in sheet pixels.
    const double width = view.Width / k, height = view.Height / k;  // sheet pixels
    canvas.FillRect(m.R(0, 0, width, height), kWhite);
    const int lastCol = LastVisibleCol(grid, view.LeftCol, width);
    const int lastRow = LastVisibleRow(grid, view.TopRow, height);
    std::vector<double> colX, rowY;  // offsets of the visible columns and rows, one past the end
    double x = 0, y = 0;
    for (int c = view.LeftCol; c <= lastCol; ++c) {
        colX.push_back(x);
        x += grid.DrawnColWidth(c) - 1;
    }
    colX.push_back(x);
    for (int r = view.TopRow; r <= lastRow; ++r) {
        rowY.push_back(y);
        y += grid.DrawnRowHeight(r) - 1;
    }
    rowY.push_back(y);

    // One flag per row index; a break row gets a dotted page-edge line along its top instead of a
    // grid line, drawn even when grid lines are off.
    std::vector<char> isBreak(static_cast<size_t>(kMaxIndex) + 1, 0);
    for (uint16_t b : grid.PageBreaks())
        isBreak[b] = 1;
    for (int r = view.TopRow; r <= lastRow; ++r) {
        const double ry = rowY[static_cast<size_t>(r - view.TopRow)];
        if (isBreak[static_cast<size_t>(r)])
            canvas.Line(m.X(0), m.Y(ry), m.X(width), m.Y(ry), kPageEdgeColour, k, ELineStyle::Dot);
        else if (view.GridLines)
            canvas.Line(m.X(0), m.Y(ry), m.X(width), m.Y(ry), kGridLineColour, k,
                        ELineStyle::Solid);
    }
    if (view.GridLines)
        for (double cx : colX)
            canvas.Line(m.X(cx), m.Y(0), m.X(cx), m.Y(height), kGridLineColour, k,
                        ELineStyle::Solid);

    // Every visible position is visited once; a join is drawn at its first visible position,
    // from its master's corner, and then remembered so that it is drawn once per pass.
    std::unordered_set<const TCellData*> drawn;
    for (int r = view.TopRow; r <= lastRow; ++r) {
        // Hidden rows and columns are skipped entirely.
        if (grid.RowHeight(r) == kHiddenSize) continue;
        for (int c = view.LeftCol; c <= lastCol; ++c) {
            if (grid.ColWidth(c) == kHiddenSize) continue;
            const TCellData* cell = grid.FindCell(c, r);
            // A joined cell is drawn at the first visible position that yields it; every later
            // position giving the same cell fails the insert and is skipped.
            if (!cell || (cell->IsJoined() && !drawn.insert(cell).second)) continue;
            // The widths of the master's columns left of the current one are subtracted, so a join
            // scrolled partly out of view is still drawn from its master's corner; with the master
            // in column 3 and column 5 the first visible, columns 3 and 4 are subtracted.
            const double cx =
                colX[static_cast<size_t>(c - view.LeftCol)] - SpanWidth(grid, cell->Col, c - 1);
            const double cy =
                rowY[static_cast<size_t>(r - view.TopRow)] - SpanHeight(grid, cell->Row, r - 1);
            // Overflowing text stops at the last visible column.
            DrawCell(canvas, grid, *cell, cx, cy, lastCol, setup);
        }
    }

    // The sheet origin of the view sums every row above it: only worth it for pictures.
    const auto [ox, oy] =
        grid.Objects().empty() ? std::pair{0, 0} : grid.CellOrigin(view.LeftCol, view.TopRow);
    for (const TGridObjImg& obj : grid.Objects()) {
        const double l = obj.Left - ox, t = obj.Top - oy;
        // Only pictures ending at or before the view's left or top edge are skipped.
        if (l + obj.Width <= 0 || t + obj.Height <= 0) continue;
        // An object without a picture is drawn as a grey box.
        if (obj.PictureKind == kPictureNone)
            canvas.FillRect(m.R(l, t, l + obj.Width, t + obj.Height), kObjectColour);
        else
            canvas.Image(m.R(l, t, l + obj.Width, t + obj.Height), obj.PictureKind, obj.Picture);
    }

    if (view.Pages) {
        // Rows above the view map to its top and rows past the last visible one to its bottom, so
        // pages partly outside still get edges inside the view.
        auto rowPos = [&](int r) {
            return r < view.TopRow ? 0.0
                   : r > lastRow   ? height
                                   : rowY[static_cast<size_t>(r - view.TopRow)];
        };
        auto colPos = [&](int c) {
            return c < view.LeftCol ? 0.0
                   : c > lastCol    ? width
                                    : colX[static_cast<size_t>(c - view.LeftCol)];
        };
        // Pages not overlapping the view are skipped; for the rest only the top and left edges are
        // drawn, each only when it lies inside the view.
        for (const TPrintPageData& p : *view.Pages) {
            if (p.LastRow < view.TopRow || p.FirstRow > lastRow || p.LastCol < view.LeftCol ||
                p.FirstCol > lastCol)
                continue;
            const double x0 = colPos(p.FirstCol), x1 = colPos(p.LastCol + 1);
            const double y0 = rowPos(p.FirstRow), y1 = rowPos(p.LastRow + 1);
            if (p.FirstRow >= view.TopRow)
                canvas.Line(m.X(x0), m.Y(y0), m.X(x1), m.Y(y0), kPageEdgeColour, k,
                            ELineStyle::Dot);
            if (p.FirstCol >= view.LeftCol)
                canvas.Line(m.X(x0), m.Y(y0), m.X(x0), m.Y(y1), kPageEdgeColour, k,
                            ELineStyle::Dot);
        }
    }
}

}  // namespace zentra::report
