/*
 * Pure integer geometry for the grid. The title, caption and status heights feed visibleRows,
 * column widths feed placeColumns, landingColumn, scrollColumnIntoView and fitWidths, and row
 * indexes feed followCursor and centreOn. No function keeps state, so callers recompute after
 * every size, font or option change. Adjacent columns share one border pixel, so each column moves
 * x on by width − 1.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>

namespace zentra::grid {

GridOptions GridOptions::defaults() {
    GridOptions o;
    // Options not in this list start off, among them MultiSelect, FitToWidth, EditOnEnter and
    // AutoSearching.
    for (GridOption g :
         {GridOption::Title, GridOption::Indicator, GridOption::StatusLine, GridOption::ColLines,
          GridOption::RowLines, GridOption::RowSelect, GridOption::Delete, GridOption::Insert,
          GridOption::ResizeRow, GridOption::ResizeCol, GridOption::MoveCol,
          GridOption::ConfirmDelete, GridOption::PostAfterInsert, GridOption::Print,
          GridOption::CalcSum, GridOption::EditColumnProp}) {
        o.set(g);
    }
    return o;
}

int titleBandHeight(bool showTitles, bool hasColumns, const std::vector<TitleMetrics>& visible) {
    if (!showTitles) return 0;
    int h = kMinTitleHeight;
    if (!hasColumns) return h;
    for (const TitleMetrics& t : visible) {
        // A caption with 0 lines still counts as one line. Two lines of 13-pixel text give 2 × 17
        // + 2 = 36.
        h = std::max(h, std::max(1, t.lines) * (t.textHeight + 4) + 2);
    }
    return h;
}

int captionLineHeight(bool showTitles, bool titleVisible, int textHeight) {
    return showTitles && titleVisible ? textHeight + 8 : 0;
}

int statusAreaHeight(bool statusLine, bool sumShown, int rowHeight) {
    if (!statusLine) return 0;
    return sumShown ? 2 * rowHeight : rowHeight;
}

RowFit visibleRows(int controlHeight, int headerHeight, int statusHeight, int hScrollHeight,
                   int rowHeight) {
    RowFit r;
    if (rowHeight <= 0) return r;
    // Example: height 300, titles 36, status 18 and no scroll bar leave 246, which holds 13 rows
    // of 18.
    const int room = controlHeight - headerHeight - statusHeight - hScrollHeight;
    r.fit = room > 0 ? room / rowHeight : 0;
    r.buffer = std::max(1, r.fit);
    return r;
}

std::vector<PlacedColumn> placeColumns(const std::vector<ColumnGeom>& cols, int first, int dataLeft,
                                       int controlWidth) {
    std::vector<PlacedColumn> out;
    int x = dataLeft;
    for (int i = std::max(0, first); i < static_cast<int>(cols.size()); ++i) {
        const ColumnGeom& c = cols[static_cast<size_t>(i)];
        if (!c.visible) continue;
        // Only the left edge is tested, so the last placed column may run past the control and be
        // clipped.
        if (x >= controlWidth) break;
        out.push_back({i, x, x + c.width - 1});
        // With dataLeft 12 and widths 60, 60, the columns span 12–71 and 71–130. Hidden columns
        // are skipped without moving x.
        x += c.width - 1;
    }
    return out;
}

int landingColumn(const std::vector<ColumnGeom>& cols, int current, int index) {
    const int n = static_cast<int>(cols.size());
    if (n == 0) return -1;
    index = std::clamp(index, 0, n - 1);
    auto visible = [&](int i) { return cols[static_cast<size_t>(i)].visible; };
    if (index >= current) {
        for (int i = index; i < n; ++i) {
            if (visible(i)) return i;
        }
        // Nothing visible to the right: stay, unless the old column itself is not usable.
        if (current >= 0 && current < n && visible(current)) return current;
        for (int i = index; i >= 0; --i) {
            if (visible(i)) return i;
        }
        return current >= 0 && current < n ? current : 0;
    }
    for (int i = index; i >= 0; --i) {
        if (visible(i)) return i;
    }
    return current >= 0 && current < n ? current : index;
}

int scrollColumnIntoView(const std::vector<ColumnGeom>& cols, int first, int current,
                         int controlWidth) {
    const int n = static_cast<int>(cols.size());
    if (n == 0 || current < 0 || current >= n) return std::clamp(first, 0, std::max(0, n - 1));
    first = std::clamp(first, 0, n - 1);
    if (current < first) return current;
    // Left and right edge of the current column relative to the data area, with `first` first.
    auto edges = [&](int from, int& left, int& right) {
        left = 0;
        for (int i = from; i < current; ++i) {
            if (cols[static_cast<size_t>(i)].visible)
                left += cols[static_cast<size_t>(i)].width - 1;
        }
        right = left + cols[static_cast<size_t>(current)].width - 1;
    };
    int left = 0, right = 0;
    edges(first, left, right);
    // Everything from column 0 through the current one fits, so nothing scrolls.
    if (right <= controlWidth && first == 0) return first;
    const int width = cols[static_cast<size_t>(current)].width;
    // Drops columns from the left one at a time. It stops when the current column's right edge
    // plus one more of its width lies inside the control, or when that column has become the first
    // displayed (left 0).
    while (left != 0 && right + width >= controlWidth && first < n - 1 && first < current) {
        ++first;
        edges(first, left, right);
    }
    return first;
}

std::vector<int> fitWidths(const std::vector<ColumnGeom>& cols, int fromIndex, int indicatorWidth,
                           int vScrollWidth, int controlWidth) {
    std::vector<int> out;
    out.reserve(cols.size());
    // The total counts the indicator, the scroll bar and every visible column, including those
    // below fromIndex. For example, 12 + 16 + 100 + 100 = 228, so two 100-pixel columns in a
    // 456-pixel control become 200 each.
    long total = indicatorWidth + vScrollWidth;
    for (const ColumnGeom& c : cols) {
        if (c.visible) total += c.width;
    }
    for (size_t i = 0; i < cols.size(); ++i) {
        const ColumnGeom& c = cols[i];
        const bool scaled = c.visible && (fromIndex < 0 || static_cast<int>(i) >= fromIndex);
        if (scaled && total > 0) {
            out.push_back(
                static_cast<int>(std::lround(double(controlWidth) * c.width / double(total))));
        } else {
            out.push_back(c.width);
        }
    }
    return out;
}

int followCursor(int top, int current, int rows, int rowCount) {
    rows = std::max(1, rows);
    if (current < 0) return 0;
    if (current < top) top = current;
    // Example: with top 0, rows 10 and current 25, top becomes 16, which puts the cursor on the
    // last visible row.
    if (current > top + rows - 1) top = current - rows + 1;
    // No empty rows below the last record while there are records above the view.
    const int maxTop = std::max(std::max(0, rowCount - rows), current - rows + 1);
    return std::clamp(top, 0, maxTop);
}

int centreOn(int top, int found, int rows, int rowCount) {
    rows = std::max(1, rows);
    // Looks rows / 2 + 1 past the found row, capped at the last record; this is the same distance
    // findRecord steps forward. With top 0, found 30, rows 10 and 100 records, ahead is 36, so top
    // becomes 27.
    const int ahead = std::min(found + rows / 2 + 1, std::max(found, rowCount - 1));
    if (ahead > top + rows - 1) top = ahead - rows + 1;
    if (found < top) top = found;
    return std::clamp(top, 0, std::max(0, rowCount - rows));
}

std::string columnResizeStatus(const std::string& caption, int width, bool hidden) {
    if (hidden) return "Столбец " + caption + " невидим";
    return "ширина столбца " + caption + " - " + std::to_string(width);
}

std::string rowResizeStatus(int height) {
    std::string s = "высота строки - " + std::to_string(height);
    // The note is added only when the height is exactly kMinRowHeight (12).
    if (height == kMinRowHeight) s += " (минимальный размер строки)";
    return s;
}

std::string columnMoveStatus(const std::string& caption) {
    return "перемещается столбец " + caption;
}

std::string recordCountStatus(int count, bool complete) {
    return std::string(complete ? "записей: " : "записей: не менее ") + std::to_string(count);
}

}  // namespace zentra::grid
