// The one cell painter: fill, hatching, error mark, overflow, text layout (alignment, wrap,
// justify, rotation) and the eight border styles, drawn through a canvas. The sheet view and the
// pages call it with their own origin, scale and rules.
#pragma once

#include <unordered_set>

#include "canvas.h"
#include "data_format.h"
#include "document/kelvo_grid.h"
#include "document/text_measurer.h"

namespace zentra::report {

struct TPaintSetup {
    ITextMeasurer* Measurer = nullptr;
    const text::FormatSettings* Settings = nullptr;
    bool RawData = false;  // the grid shows raw texts (HighliteData)
    bool OnScreen = true;  // screen rules; paper: fill only non-white, no error mark, no
                           // formula hatching
    double Scale = 1;      // device pixels per sheet pixel (zoom, print scale, device dpi)
    double OriginX = 0, OriginY = 0;            // device position of sheet offset (0, 0)
    TDisplayTextCache* DisplayTexts = nullptr;  // kept by a view that repaints often
};

// Draws a stored cell (a join's master) whose top-left corner lies at sheet offset (x, y) from
// the setup's origin. Overflowing text may spread right up to column overflowLimit.
void DrawCell(ICanvas& canvas, const TKelvoGrid& grid, const TCellData& cell, double x, double y,
              int overflowLimit, const TPaintSetup& setup);

// Width of a span of columns as drawn (neighbours share their grid line): sum of width - 1.
double SpanWidth(const TKelvoGrid& grid, int firstCol, int lastCol);
double SpanHeight(const TKelvoGrid& grid, int firstRow, int lastRow);

// The line style and width in pixels of one border edge byte; false when it draws nothing.
bool EdgeStyle(uint8_t edge, ELineStyle& style, int& width, bool& isDouble);

// What the screen view shows: scroll position, size in device pixels, grid lines, page edges.
struct TSheetView {
    int LeftCol = 0, TopRow = 0;
    int Width = 0, Height = 0;
    bool GridLines = true;
    const std::vector<struct TPrintPageData>* Pages = nullptr;
};

// Paints the visible part of the sheet: white ground, grid lines, page breaks, every visible
// cell once, floating pictures and the edges of computed pages. Only visible cells are visited.
void DrawSheet(ICanvas& canvas, const TKelvoGrid& grid, const TSheetView& view,
               const TPaintSetup& setup);

// The last column and row that start inside a view of this size (at least the first ones).
int LastVisibleCol(const TKelvoGrid& grid, int leftCol, double width);
int LastVisibleRow(const TKelvoGrid& grid, int topRow, double height);

}  // namespace zentra::report
