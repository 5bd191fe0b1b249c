/*
 * Turns stored page settings into a geometry in sheet pixels, cuts a grid into pages, writes pages
 * as JSON and fills running titles. ComputePages walks the visible rows top to bottom, gathering
 * them into a band until a page break or the content height ends it. Each band goes to
 * splitAcross, which cuts it into pages of columns and gives each page the header parts and
 * fixed-column blocks it repeats. ComputePages reads only the scale and content sizes of a
 * geometry, so that geometry should come from PageGeometryOf, which has already replaced unusable
 * settings.
 */
#include "paging.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <set>

#include "document/kelvo_grid.h"
#include "paper.h"
#include "text/cp1251.h"

namespace zentra::report {
namespace {

// Last row or column index paging looks at; isBreak has kMaxIndex + 1 entries, so any uint16_t
// page break indexes inside it.
constexpr int kMaxIndex = 65535;
constexpr double kMinPaperLeftCm = 1.0;

bool marginsLeaveRoom(const TPageSettings& s, double widthCm, double heightCm) {
    // Negative margins are refused here because the room test below would pass them: a left margin
    // of -5 cm on 21 cm paper leaves 26 cm.
    const double m[] = {s.MarginLeft, s.MarginTop, s.MarginRight, s.MarginBottom};
    for (double v : m)
        if (!std::isfinite(v) || v < 0) return false;
    // With 21 cm of paper, margins of 10 and 10.5 cm leave 0.5 cm, which is refused.
    return widthCm - s.MarginLeft - s.MarginRight >= kMinPaperLeftCm &&
           heightCm - s.MarginTop - s.MarginBottom >= kMinPaperLeftCm;
}

// Paper size in centimetres with the orientation applied.
void paperCm(int index, bool landscape, double& w, double& h) {
    // Precondition: index is valid; both callers check ValidPaperIndex first.
    const TPaperFormat& p = PaperFormats()[static_cast<size_t>(index)];
    w = p.WidthIn * 2.54;
    h = p.HeightIn * 2.54;
    if (landscape) std::swap(w, h);
}

bool hidden(const TKelvoGrid& g, int row) {
    return g.RowHeight(row) == kHiddenSize;
}

}  // namespace

bool PageSettingsAcceptable(const TPageSettings& s) {
    // The negated comparison also refuses a NaN scale, for which Scale > 0 is false.
    if (!ValidPaperIndex(s.PaperIndex) || !(s.Scale > 0) || !std::isfinite(s.Scale)) return false;
    double w, h;
    // Orientation 1 is landscape; every other value is portrait.
    paperCm(s.PaperIndex, s.Orientation == 1, w, h);
    return marginsLeaveRoom(s, w, h);
}

TPageGeometry PageGeometryOf(const TPageSettings& in, std::vector<std::string>* warnings) {
    // A copy, so replacements never change the caller's settings.
    TPageSettings s = in;
    auto warn = [&](std::string text) {
        if (warnings) warnings->push_back(std::move(text));
    };
    if (!ValidPaperIndex(s.PaperIndex)) {
        warn("номер формата бумаги " + std::to_string(s.PaperIndex) +
             " вне списка: страницы размечены на A4");
        s.PaperIndex = kDefaultPaperIndex;
    }
    if (!(s.Scale > 0) || !std::isfinite(s.Scale)) {
        warn("масштаб печати не больше нуля: страницы размечены в масштабе 100 %");
        s.Scale = 100;
    }
    TPageGeometry g;
    g.PaperIndex = s.PaperIndex;
    g.Landscape = s.Orientation == 1;
    // Stored as a percentage: 80 gives 0.8.
    g.Scale = s.Scale / 100.0;
    double wcm, hcm;
    paperCm(s.PaperIndex, g.Landscape, wcm, hcm);
    // Tested after the orientation swap, so the same margins can pass in portrait and fail in
    // landscape.
    if (!marginsLeaveRoom(s, wcm, hcm)) {
        warn("поля страницы оставляют меньше 1 см бумаги: взяты поля по умолчанию");
        const TPageSettings d;
        s.MarginLeft = d.MarginLeft;
        s.MarginTop = d.MarginTop;
        s.MarginRight = d.MarginRight;
        s.MarginBottom = d.MarginBottom;
    }
    // 37.8 pixels per cm is about 96 / 2.54; a 2 cm margin becomes 75.6 pixels.
    g.PaperWidth = wcm * kPixelsPerCm;
    g.PaperHeight = hcm * kPixelsPerCm;
    g.MarginLeft = s.MarginLeft * kPixelsPerCm;
    g.MarginTop = s.MarginTop * kPixelsPerCm;
    g.MarginRight = s.MarginRight * kPixelsPerCm;
    g.MarginBottom = s.MarginBottom * kPixelsPerCm;
    return g;
}

int HeaderGroupHeight(const TKelvoGrid& grid, int headerIndex) {
    // Precondition: headerIndex is valid for HeaderGroups().
    const THeaderGroup& h = grid.HeaderGroups()[static_cast<size_t>(headerIndex)];
    std::set<int> rows;
    for (const TCellPos& p : h.Cells)
        if (p.Row >= 0 && p.Row <= kMaxIndex && !hidden(grid, p.Row)) rows.insert(p.Row);
    int height = 0;
    // Each distinct row counts once, advancing by height - 1 because neighbouring rows share a
    // grid line: two rows of 20 give 38.
    for (int r : rows)
        height += grid.DrawnRowHeight(r) - 1;
    return height;
}

std::vector<TPrintPageData> ComputePages(const TKelvoGrid& grid, const TPageGeometry& geo) {
    std::vector<TPrintPageData> pages;
    const int lastRow = std::min(grid.LastRow(), kMaxIndex);
    const int lastCol = std::min(grid.LastCol(), kMaxIndex);
    // A sheet with no rows or columns gives no pages.
    if (lastRow < 0 || lastCol < 0) return pages;
    const double f = geo.Scale;
    const double contentW = geo.ContentWidth(), contentH = geo.ContentHeight();
    const auto& headers = grid.HeaderGroups();
    const auto& fixed = grid.FixedCols();
    const auto groupInRows = grid.BuildGroupInRows();
    std::vector<char> isBreak(static_cast<size_t>(kMaxIndex) + 1, 0);
    for (uint16_t b : grid.PageBreaks())
        isBreak[b] = 1;

    // Header groups by the data groups they name, and the groups that start a header.
    std::set<int> headerFirstGroups;
    for (const THeaderGroup& h : headers)
        headerFirstGroups.insert(h.FirstGroup);
    // Heights at 100 %; they are scaled by f when added to a band.
    std::vector<int> headerHeight(headers.size());
    for (size_t i = 0; i < headers.size(); ++i)
        headerHeight[i] = HeaderGroupHeight(grid, static_cast<int>(i));

    // Cuts the band of rows r0..r1 into pages across.
    auto splitAcross = [&](int r0, int r1, const std::vector<THeaderPart>& parts) {
        std::vector<int> bandFixed;
        double fixedW = 0;
        for (size_t i = 0; i < fixed.size(); ++i) {
            const TFixedCols& fc = fixed[i];
            // Blocks that overlap the band's rows count, except blocks with no columns. fixedW
            // sums all of them and is where every page after the first starts.
            if (fc.FirstRow > r1 || fc.LastRow < r0 || fc.FirstCol > fc.LastCol) continue;
            bandFixed.push_back(static_cast<int>(i));
            for (int c = fc.FirstCol; c <= fc.LastCol; ++c)
                fixedW += (grid.DrawnColWidth(c) - 1) * f;
        }
        auto makePage = [&](int c0, int c1) {
            // Header parts are cut down to this page's columns; a part with no cells here stays on
            // the page with an empty list.
            TPrintPageData p{c0, r0, c1, r1, {}, {}};
            for (const THeaderPart& part : parts) {
                THeaderPart onPage = part;
                onPage.Cells.clear();
                for (const TCellPos& cell : part.Cells)
                    if (cell.Col >= c0 && cell.Col <= c1) onPage.Cells.push_back(cell);
                p.Headers.push_back(std::move(onPage));
            }
            for (int i : bandFixed)
                if (fixed[static_cast<size_t>(i)].LastCol < c0) p.Fixed.push_back(i);
            pages.push_back(std::move(p));
        };
        int firstCol = 0;
        double w = 0;
        for (int c = 0; c <= lastCol; ++c) {
            w += (grid.DrawnColWidth(c) - 1) * f;
            // A page ends when the next column's full width would not fit, its right border line
            // included. With contentW 700, f 1 and columns 101 wide, the test at column 5 sees 600
            // + 101 > 700, so the page holds columns 0 to 5.
            if (c < lastCol && w + grid.DrawnColWidth(c + 1) * f > contentW) {
                makePage(firstCol, c);
                firstCol = c + 1;
                w = fixedW;
            }
        }
        int last = lastCol;
        // The last page takes empty columns beyond the sheet while they fit, so it fills its
        // width.
        while (last < kMaxIndex && w + grid.DrawnColWidth(last + 1) * f <= contentW) {
            ++last;
            w += (grid.DrawnColWidth(last) - 1) * f;
        }
        makePage(firstCol, last);
    };

    std::set<int> seen;
    std::vector<THeaderPart> parts;
    double height = 0;
    int bandFirst = 0;
    bool bandHasRows = false;
    for (int r = 0; r <= lastRow; ++r) {
        if (hidden(grid, r)) continue;
        bandHasRows = true;
        static const std::vector<int16_t> kNone;
        const auto& groups = static_cast<size_t>(r) < groupInRows.size()
                                 ? groupInRows[static_cast<size_t>(r)]
                                 : kNone;
        // A header whose first group appears in this row is printed there itself, so it is marked
        // seen and not repeated above the row.
        for (int16_t g : groups)
            if (headerFirstGroups.count(g)) seen.insert(g);
        for (int16_t g : groups) {
            if (seen.count(g) || g < 0) continue;
            for (size_t h = 0; h < headers.size(); ++h) {
                const THeaderGroup& hg = headers[h];
                // Each header is inserted at most once per band, above the first row that holds
                // one of its groups, and only when its first group has not appeared in the band.
                if (seen.count(hg.FirstGroup)) continue;
                if (std::find(hg.Groups.begin(), hg.Groups.end(), static_cast<uint8_t>(g)) ==
                    hg.Groups.end())
                    continue;
                seen.insert(hg.FirstGroup);
                parts.push_back({r, static_cast<int>(h), hg.FirstGroup, hg.Cells});
                height += headerHeight[h] * f;
            }
        }
        for (int16_t g : groups)
            seen.insert(g);
        height += (grid.DrawnRowHeight(r) - 1) * f;

        // The next visible row decides whether the page ends here; a break on a hidden row
        // in between still counts.
        int next = r + 1;
        bool brk = false;
        while (next <= lastRow && hidden(grid, next)) {
            brk = brk || isBreak[static_cast<size_t>(next)];
            ++next;
        }
        if (next > lastRow) break;
        brk = brk || isBreak[static_cast<size_t>(next)];
        // Reaching the content height exactly also ends the band. With contentH 1000, a band at
        // 980 and a next row of 25, 1005 >= 1000 closes the band at r.
        if (brk || height + grid.DrawnRowHeight(next) * f >= contentH) {
            splitAcross(bandFirst, r, parts);
            // May point at a hidden row; the next visible row is still the band's first drawn row.
            bandFirst = r + 1;
            bandHasRows = false;
            height = 0;
            seen.clear();
            parts.clear();
        }
    }
    if (bandHasRows) splitAcross(bandFirst, lastRow, parts);
    // Reached only when every row is hidden: one band of all rows is then cut across, so the
    // result is not empty.
    if (pages.empty()) splitAcross(0, lastRow, {});
    return pages;
}

std::string PagesToJson(const std::vector<TPrintPageData>& pages) {
    // Only numbers are written, so nothing needs escaping; header cells and header indexes are
    // left out.
    std::string out = "{\"pages\": [";
    for (size_t i = 0; i < pages.size(); ++i) {
        const TPrintPageData& p = pages[i];
        if (i) out += ",";
        out += "\n  {\"firstCol\": " + std::to_string(p.FirstCol) +
               ", \"lastCol\": " + std::to_string(p.LastCol) +
               ", \"firstRow\": " + std::to_string(p.FirstRow) +
               ", \"lastRow\": " + std::to_string(p.LastRow) + ", \"headers\": [";
        for (size_t h = 0; h < p.Headers.size(); ++h) {
            if (h) out += ", ";
            out += "{\"row\": " + std::to_string(p.Headers[h].Row) +
                   ", \"firstGroup\": " + std::to_string(p.Headers[h].FirstGroup) + "}";
        }
        out += "], \"fixed\": [";
        for (size_t x = 0; x < p.Fixed.size(); ++x) {
            if (x) out += ", ";
            out += "{\"index\": " + std::to_string(p.Fixed[x]) + "}";
        }
        out += "]}";
    }
    // No pages gives {"pages": []}.
    out += pages.empty() ? "]}\n" : "\n]}\n";
    return out;
}

// Each '[' starts the next section; text before the first '[' and after a fourth '[' is dropped,
// as are ']' and ':' everywhere. "[a][b:c][d]" gives "a", "bc", "d".
TTitleSections ParseTitle(std::string_view title) {
    std::string sec[3];
    int n = -1;
    for (char c : title) {
        if (c == '[') {
            ++n;
            continue;
        }
        if (n < 0 || n > 2 || c == ']' || c == ':') continue;
        sec[n] += c;
    }
    return {sec[0], sec[1], sec[2]};
}

// Position of `word` in `s` at or after 0, compared case-blind (cp1251 rules), or npos.
static size_t findNoCase(std::string_view s, std::string_view word) {
    if (word.size() > s.size()) return std::string_view::npos;
    // Plain scan from the left: the first match wins.
    for (size_t i = 0; i + word.size() <= s.size(); ++i)
        if (text::equalsNoCase(s.substr(i, word.size()), word)) return i;
    return std::string_view::npos;
}

std::string ExpandTitleMacros(std::string_view section, int page, int pages,
                              const text::DateTime& now, const text::FormatSettings& fs) {
    // Formatted once, so @TIME and @DATETIME show the same time.
    const std::string time = fs.formatPattern(fs.longTimeFormat, now);
    // Longer names come before their prefixes, so "@PAGES" is never read as @PAGE followed by "S",
    // nor "@DATETIME" as @DATE.
    const std::pair<std::string_view, std::string> macros[] = {
        {"@PAGES", std::to_string(pages)},
        {"@PAGE", std::to_string(page)},
        {"@DATETIME", fs.formatDate(now.date) + " " + time},
        {"@DATE", fs.formatDate(now.date)},
        {"@TIME", time},
    };
    std::string out(section);
    // Replacement texts hold no "@", so every pass removes one macro and the loop ends.
    for (bool again = true; again;) {
        again = false;
        for (const auto& [name, value] : macros) {
            const size_t at = findNoCase(out, name);
            if (at == std::string::npos) continue;
            out.replace(at, name.size(), value);
            again = true;
            // After each replacement the scan starts again at the top of the list, so the longer
            // names are tried first every time.
            break;
        }
    }
    return out;
}

}  // namespace zentra::report
