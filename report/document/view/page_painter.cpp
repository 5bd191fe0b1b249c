#include "page_painter.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "text/cp1251.h"

namespace zentra::report {
namespace {

constexpr double kPointsToPixels = 96.0 / 72.0;
constexpr int kTitlePoints = 9;

// Draws the three sections of a running title on one line inside the box.
void drawTitle(ICanvas& canvas, std::string_view title, const TRectF& box, const TCanvasFont& font,
               int page, int pages, const TPageTarget& t, const text::FormatSettings& fs) {
    if (title.empty()) return;
    const TTitleSections s = ParseTitle(title);
    const std::pair<const std::string*, ETextAlign> parts[] = {{&s.Left, ETextAlign::Left},
                                                               {&s.Centre, ETextAlign::Centre},
                                                               {&s.Right, ETextAlign::Right}};
    for (const auto& [text, align] : parts) {
        if (text->empty()) continue;
        canvas.Text(box, box, ExpandTitleMacros(*text, page, pages, t.Now, fs), font, 0, align);
    }
}

}  // namespace

const std::string& NoDataToPrintText() {
    static const std::string s = text::utf8ToCp1251("Нет данных для печати");
    return s;
}

void DrawPage(ICanvas& canvas, const TKelvoGrid& grid, const TPageGeometry& geo,
              const std::vector<TPrintPageData>& pages, int index, const TPageTarget& target,
              ITextMeasurer& measurer, const text::FormatSettings& fs) {
    if (index < 0 || static_cast<size_t>(index) >= pages.size()) {
        if (target.OnScreen) {
            const TCanvasFont font{"ARIAL", 12, 0};
            const TRectF box{10, 10, 400, 30};
            canvas.Text(box, box, NoDataToPrintText(), font, 0, ETextAlign::Left);
        }
        return;
    }
    const TPrintPageData& page = pages[static_cast<size_t>(index)];
    const double pk = target.PaperScale;
    const double ck = pk * geo.Scale;

    // Running titles in the margins, at the print scale.
    const TFontSpec titleFace{"ARIAL", kTitlePoints, 0};
    const double titleH = measurer.LineHeight(titleFace) * ck;
    const TCanvasFont titleFont{"ARIAL", kTitlePoints * kPointsToPixels * ck, 0};
    const double left = target.OffsetX + geo.MarginLeft * pk;
    const double right = target.OffsetX + (geo.PaperWidth - geo.MarginRight) * pk;
    const double top = target.OffsetY + geo.MarginTop * pk;
    const double bottom = target.OffsetY + (geo.PaperHeight - geo.MarginBottom) * pk;
    const int count = static_cast<int>(pages.size());
    drawTitle(canvas, grid.TopTitle(), {left, top - titleH, right, top}, titleFont, index + 1,
              count, target, fs);
    drawTitle(canvas, grid.BottomTitle(), {left, bottom, right, bottom + titleH}, titleFont,
              index + 1, count, target, fs);

    TPaintSetup setup;
    setup.Measurer = &measurer;
    setup.Settings = &fs;
    setup.RawData = target.RawData;
    setup.DisplayTexts = target.DisplayTexts;
    setup.OnScreen = false;
    setup.Scale = ck;
    setup.OriginX = left;
    setup.OriginY = top;
    const auto& fixed = grid.FixedCols();

    // Joins already drawn on this page: a join is reached from every position it covers.
    std::unordered_set<const TCellData*> joinsDrawn;
    bool drawing = false;
    double maxX = 0;

    // Walks the cells of one row at height y: the fixed columns repeated for `fixedRow` first,
    // then the page's columns. For a header row, `fixedCells` and `pageCells` limit the cells to
    // those of the header (its cells in the fixed columns, its cells on this page). A join whose
    // master lies before the page (above it or to its left) is drawn from the first position of
    // it the page shows, placed where its master would be, so the page clips it to its part.
    auto drawRow = [&](int row, double y, int fixedRow, const TSelectedCells* fixedCells,
                       const TSelectedCells* pageCells) {
        auto wanted = [&](const TSelectedCells* only, int c) {
            if (!only) return true;
            for (const TCellPos& p : *only)
                if (p.Col == c && p.Row == row) return true;
            return false;
        };
        double x = 0;
        auto drawAt = [&](int c, double cx, int limit) {
            const TCellData* cell = grid.FindCell(c, row);
            if (!cell) return;
            if (cell->IsJoined()) {
                if (!joinsDrawn.insert(cell).second) return;
                DrawCell(canvas, grid, *cell, cx - SpanWidth(grid, cell->Col, c - 1),
                         y - SpanHeight(grid, cell->Row, row - 1), limit, setup);
            } else if (cell->Col == c && cell->Row == row) {
                DrawCell(canvas, grid, *cell, cx, y, limit, setup);
            }
        };
        for (int idx : page.Fixed) {
            const TFixedCols& fc = fixed[static_cast<size_t>(idx)];
            if (fixedRow < fc.FirstRow || fixedRow > fc.LastRow) continue;
            for (int c = fc.FirstCol; c <= fc.LastCol; ++c) {
                if (drawing && grid.ColWidth(c) != kHiddenSize && wanted(fixedCells, c))
                    drawAt(c, x, fc.LastCol);
                x += grid.DrawnColWidth(c) - 1;
            }
        }
        for (int c = page.FirstCol; c <= page.LastCol; ++c) {
            if (drawing && grid.ColWidth(c) != kHiddenSize && wanted(pageCells, c))
                drawAt(c, x, page.LastCol);
            x += grid.DrawnColWidth(c) - 1;
        }
        maxX = std::max(maxX, x);
    };

    // Rows top to bottom with the header parts above their rows; the first walk only measures
    // the page's extent, the second draws within it.
    auto walk = [&]() {
        double y = 0;
        for (int r = page.FirstRow; r <= page.LastRow; ++r) {
            if (grid.RowHeight(r) == kHiddenSize) continue;
            for (const THeaderPart& part : page.Headers) {
                if (part.Row != r) continue;
                std::set<int> rows;
                for (const TCellPos& p : part.Cells)
                    if (grid.RowHeight(p.Row) != kHiddenSize) rows.insert(p.Row);
                const TSelectedCells& all =
                    grid.HeaderGroups()[static_cast<size_t>(part.HeaderIndex)].Cells;
                for (int hr : rows) {
                    drawRow(hr, y, r, &all, &part.Cells);
                    y += grid.DrawnRowHeight(hr) - 1;
                }
            }
            drawRow(r, y, r, nullptr, nullptr);
            y += grid.DrawnRowHeight(r) - 1;
        }
        return y;
    };
    const double height = walk();
    // The last grid line of the page (its right and bottom borders) lies on the edge.
    canvas.PushClip({left - ck, top - ck, left + (maxX + 1) * ck, top + (height + 1) * ck});
    drawing = true;
    walk();

    // Floating pictures that fall on the page's part of the sheet.
    const auto [ox, oy] = grid.CellOrigin(page.FirstCol, page.FirstRow);
    const double pw = SpanWidth(grid, page.FirstCol, page.LastCol);
    const double ph = SpanHeight(grid, page.FirstRow, page.LastRow);
    for (const TGridObjImg& obj : grid.Objects()) {
        const double l = obj.Left - ox, t = obj.Top - oy;
        if (l + obj.Width <= 0 || t + obj.Height <= 0 || l >= pw || t >= ph) continue;
        const TRectF r{left + l * ck, top + t * ck, left + (l + obj.Width) * ck,
                       top + (t + obj.Height) * ck};
        if (obj.PictureKind == kPictureNone)
            canvas.FillRect(r, kObjectColour);
        else
            canvas.Image(r, obj.PictureKind, obj.Picture);
    }
    canvas.PopClip();
}

}  // namespace zentra::report
