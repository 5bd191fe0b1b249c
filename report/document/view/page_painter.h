// Drawing one computed page (running titles, header parts, fixed columns, cells, pictures) onto
// a canvas: the same routine for the preview, the printer and PDF files.
#pragma once

#include <vector>

#include "cell_painter.h"
#include "paging.h"

namespace zentra::report {

struct TPageTarget {
    // Device pixels per sheet pixel of paper at 100 %: the device's dots per inch / 96, times the
    // preview zoom on screen. The print scale is applied on top of it for the sheet content.
    double PaperScale = 1;
    double OffsetX = 0, OffsetY = 0;  // device position of the paper's top-left corner
    bool OnScreen = false;            // a preview canvas
    bool RawData = false;
    text::DateTime Now;
    TDisplayTextCache* DisplayTexts = nullptr;  // kept over the pages of one print or preview
};

// Draws page `index` (0-based) of `pages`. A page index beyond the list draws "Нет данных для
// печати" at (10, 10) when the target is a screen.
void DrawPage(ICanvas& canvas, const TKelvoGrid& grid, const TPageGeometry& geo,
              const std::vector<TPrintPageData>& pages, int index, const TPageTarget& target,
              ITextMeasurer& measurer, const text::FormatSettings& fs);

// "Нет данных для печати" (cp1251).
const std::string& NoDataToPrintText();

}  // namespace zentra::report
