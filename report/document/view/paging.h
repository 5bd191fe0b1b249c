// Cutting a print grid into pages: the page geometry from the page settings, the pages (bands
// of rows split across into pages of columns, with repeated header rows and fixed columns) and
// the running titles. Pure C++; sizes are sheet pixels (1/96 inch) at 100 % unless told.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/grid_types.h"
#include "text/format_settings.h"

namespace zentra::report {

class TKelvoGrid;

inline constexpr double kSheetDpi = 96.0;
inline constexpr double kPixelsPerCm = 37.8;

// Page settings as paging uses them, after refusing values that cannot make a page.
struct TPageGeometry {
    int PaperIndex = 7;
    bool Landscape = false;
    double Scale = 1.0;                      // print scale as a factor (100 % = 1)
    double PaperWidth = 0, PaperHeight = 0;  // sheet pixels, orientation applied
    double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;  // sheet pixels
    double ContentWidth() const { return PaperWidth - MarginLeft - MarginRight; }
    double ContentHeight() const { return PaperHeight - MarginTop - MarginBottom; }
};

// The geometry of stored page settings. A paper index outside the list gives A4, a scale that
// is not above 0 gives 100 %, margins that leave under 1 cm of paper either way give the
// default margins; each such replacement adds a warning (UTF-8) when warnings is not null.
TPageGeometry PageGeometryOf(const TPageSettings& s, std::vector<std::string>* warnings = nullptr);

// True when settings could be stored as they stand (what the page settings dialog accepts).
bool PageSettingsAcceptable(const TPageSettings& s);

// A header printed on a page: above which row, which header group and which of its cells.
struct THeaderPart {
    int Row = 0;
    int HeaderIndex = 0;
    int FirstGroup = -1;
    TSelectedCells Cells;
};

// One page: its rectangle of the sheet, the headers printed on it and the fixed-column blocks
// (indexes into the grid's fixed-column table) repeated at its left.
struct TPrintPageData {
    int FirstCol = 0, FirstRow = 0, LastCol = 0, LastRow = 0;
    std::vector<THeaderPart> Headers;
    std::vector<int> Fixed;
};

// The pages of the grid, band by band and within a band left to right. Empty for a sheet
// without rows or columns.
std::vector<TPrintPageData> ComputePages(const TKelvoGrid& grid, const TPageGeometry& geometry);

// Height of a header group on paper at 100 %: its distinct visible rows, each advancing by its
// height - 1 as rows do on a page.
int HeaderGroupHeight(const TKelvoGrid& grid, int headerIndex);

// The pages as JSON text (machine-readable, 0-based).
std::string PagesToJson(const std::vector<TPrintPageData>& pages);

// A running title's three sections (left, centre, right), cp1251.
struct TTitleSections {
    std::string Left, Centre, Right;
};
TTitleSections ParseTitle(std::string_view title);

// A section with its macros replaced: @PAGES, @PAGE, @DATETIME, @DATE, @TIME, in any case.
std::string ExpandTitleMacros(std::string_view section, int page, int pages,
                              const text::DateTime& now, const text::FormatSettings& fs);

}  // namespace zentra::report
