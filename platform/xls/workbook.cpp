/*
 * Counts and cuts UTF-8 by code point, makes sheet names acceptable, and keeps each sheet's cells
 * and the workbook's styles. Sheet::Put appends cells in any order and only notes when the order
 * breaks; Cells() then sorts and collapses repeated positions on demand, and LastCol and LastRow
 * read through it. Workbook hands out style indices from a map of equal styles; its constructor
 * makes the default style index 0.
 */
#include "xls/workbook.h"

#include <algorithm>
#include <cassert>

namespace zentra::xls {

// Counts code points: every byte that does not continue a sequence starts one.
size_t Utf8Length(const std::string& s) {
    // Example: "жжж" is six bytes with three lead bytes, so the count is 3.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Cuts before the (n+1)-th code point so that no sequence is split.
std::string Utf8Prefix(const std::string& s, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Stops at the lead byte of the (n+1)-th code point: for "жжж" and n = 2 the lead
            // bytes sit at 0, 2 and 4, so it returns the first 4 bytes; a text of n or fewer code
            // points comes back whole.
            if (count == n) return s.substr(0, i);
            ++count;
        }
    }
    return s;
}

// Excel refuses these characters and names over 31 characters; a cut leaves no trailing
// blank; an empty name becomes "Sheet1".
std::string SafeSheetName(const std::string& utf8Name) {
    std::string out = utf8Name;
    for (char& c : out)
        if (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\')
            c = '_';
    // Only the first and, after the cut, the last apostrophe are replaced; inner ones stay.
    if (!out.empty() && out.front() == '\'') out.front() = '_';
    out = Utf8Prefix(out, kMaxSheetNameLength);
    // Trimming comes after the cut, so a 34-character title whose 31st character is a blank ends
    // up 30 characters long.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (!out.empty() && out.back() == '\'') out.back() = '_';
    // A name made only of blanks also becomes "Sheet1".
    return out.empty() ? std::string("Sheet1") : out;
}

// Appends a cell; ordering is restored lazily when the cells are read.
void Sheet::Put(Cell c) {
    assert(c.Row >= 0 && c.Col >= 0);
    if (!cells_.empty()) {
        const Cell& b = cells_.back();
        // An equal position also clears sorted_, so that Cells() collapses the repeated write.
        if (c.Row < b.Row || (c.Row == b.Row && c.Col <= b.Col)) sorted_ = false;
    }
    cells_.push_back(std::move(c));
}

void Sheet::SetNumber(int row, int col, double value, int style) {
    Cell c;
    c.Row = row, c.Col = col, c.Kind = CellKind::Number, c.Number = value, c.StyleIndex = style;
    Put(std::move(c));
}

void Sheet::SetText(int row, int col, std::string utf8, int style) {
    Cell c;
    c.Row = row, c.Col = col, c.Kind = CellKind::Text, c.StyleIndex = style;
    // Texts within the limit are moved in unchanged; longer ones keep their first kMaxTextLength
    // code points.
    c.Text = Utf8Length(utf8) > kMaxTextLength ? Utf8Prefix(utf8, kMaxTextLength) : std::move(utf8);
    Put(std::move(c));
}

void Sheet::SetBlank(int row, int col, int style) {
    Cell c;
    c.Row = row, c.Col = col, c.StyleIndex = style;
    Put(std::move(c));
}

// Sorts stably by position and keeps the last write of each position.
const std::vector<Cell>& Sheet::Cells() const {
    if (!sorted_) {
        // The sort must be stable: writes to one position keep their order, so the loop below
        // keeps the last of them.
        std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) {
            return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
        });
        std::vector<Cell> out;
        out.reserve(cells_.size());
        for (auto& c : cells_) {
            if (!out.empty() && out.back().Row == c.Row && out.back().Col == c.Col)
                out.back() = std::move(c);
            else
                out.push_back(std::move(c));
        }
        cells_ = std::move(out);
        sorted_ = true;
    }
    return cells_;
}

int Sheet::LastCol() const {
    int last = -1;
    for (const Cell& c : Cells())
        last = std::max(last, c.Col);
    for (const Merge& m : merges_)
        last = std::max(last, m.LastCol);
    // The maps are ordered by key, so rbegin holds the highest column.
    if (!colWidths_.empty()) last = std::max(last, colWidths_.rbegin()->first);
    return last;
}

int Sheet::LastRow() const {
    // Cells() is sorted by row, so its last cell has the highest row.
    int last = Cells().empty() ? -1 : Cells().back().Row;
    for (const Merge& m : merges_)
        last = std::max(last, m.LastRow);
    if (!rowHeights_.empty()) last = std::max(last, rowHeights_.rbegin()->first);
    return last;
}

Workbook::Workbook() {
    // Index 0 is what the style arguments of SetNumber, SetText and SetBlank default to.
    AddStyle(Style{});
}

int Workbook::AddStyle(const Style& s) {
    auto it = styleIndex_.find(s);
    // Styles equal in every field share one index.
    if (it != styleIndex_.end()) return it->second;
    int index = static_cast<int>(styles_.size());
    styles_.push_back(s);
    styleIndex_.emplace(s, index);
    return index;
}

Sheet& Workbook::AddSheet(const std::string& utf8Name) {
    sheets_.emplace_back(SafeSheetName(utf8Name));
    return sheets_.back();
}

}  // namespace zentra::xls
