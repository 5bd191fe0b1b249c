/*
 * Fills cells of a print grid from a text and a comma-separated list of Name=Value format items.
 * SplitCommaText breaks the format into items. SetCellData checks the position, writes the text
 * and the report's default font, then applies each item in order. It throws std::invalid_argument
 * on an unknown key or value. Font style flags collect across items and are set once at the end.
 */
#include "cell_report.h"

#include <charconv>
#include <stdexcept>

namespace zentra::report {

namespace zr = zentra::report;

constexpr int kSheetSize = 65536;  // positions per side of the print grid

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    size_t i = 0;
    // Every byte up to the space code, control characters included, counts as a separator; the
    // cast keeps cp1251 bytes above 127 from comparing as negative.
    auto blank = [&](size_t k) { return static_cast<unsigned char>(text[k]) <= ' '; };
    while (i < text.size()) {
        // Runs of commas and blanks are skipped together, so ",," or " , " yields no empty items.
        while (i < text.size() && (blank(i) || text[i] == ','))
            ++i;
        if (i >= text.size()) break;
        std::string item;
        // An unclosed quote takes the rest of the text; after a closing quote, characters up to
        // the next separator are appended, so `"a b"c` gives `a bc`.
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    // A doubled quote inside quotes adds one quote: `"x""y"` gives `x"y`.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        }
        while (i < text.size() && !blank(i) && text[i] != ',')
            item += text[i++];
        items.push_back(std::move(item));
    }
    return items;
}

CellReport::CellReport(std::string title, std::string key, std::string fontName, int fontSize)
    : title_(std::move(title)),
      key_(std::move(key)),
      fontName_(std::move(fontName)),
      fontSize_(fontSize) {}

namespace {

bool IsTrue(const std::string& v) {
    return v == "True" || v == "true" || v == "TRUE" || v == "1";
}

int Number(const std::string& key, const std::string& v, int lo, int hi) {
    int n = 0;
    // from_chars must consume the whole value, so an empty value or "12px" throws, as does
    // anything outside lo..hi inclusive.
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size() || n < lo || n > hi)
        throw std::invalid_argument("QRSetCellData: " + key + "=" + v + " is not a number from " +
                                    std::to_string(lo) + " to " + std::to_string(hi));
    return n;
}

}  // namespace

// Applies the keys in the order given; unknown keys and values are refused so a caller's
// typo does not print silently wrong.
void CellReport::SetCellData(int col, int row, std::string_view text, std::string_view format) {
    if (col < 0 || row < 0 || col >= kSheetSize || row >= kSheetSize)
        throw std::invalid_argument("QRSetCellData: cell (" + std::to_string(col) + ", " +
                                    std::to_string(row) + ") is outside the sheet");
    zr::TCellHandle cell = grid_.GetCell(col, row);
    cell.SetText(text);
    // An empty font name or a size of 0 or less leaves the cell's font untouched; a later
    // Font.Size item still overrides the size.
    if (!fontName_.empty()) cell.SetFontName(fontName_);
    if (fontSize_ > 0) cell.SetFontSize(fontSize_);
    uint8_t style = 0;
    for (const std::string& item : SplitCommaText(format)) {
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        // An item without '=' gets an empty value: Align then throws, while WordWrap or a style
        // key just counts as false.
        const std::string v = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        auto bad = [&] {
            return std::invalid_argument("QRSetCellData: unknown format item \"" + item + "\"");
        };
        if (key == "Align") {
            if (v == "Left")
                cell.SetHorzAlign(0);
            else if (v == "Right")
                cell.SetHorzAlign(1);
            else if (v == "Center")
                cell.SetHorzAlign(2);
            else
                throw bad();
        } else if (key == "VAlign") {
            if (v == "Top")
                cell.SetVertAlign(0);
            else if (v == "Bottom")
                cell.SetVertAlign(1);
            else if (v == "Center")
                cell.SetVertAlign(2);
            else
                throw bad();
        } else if (key == "CellFrames") {
            if (v == "Solid")
                cell.SetFrames(0x01010101u);
            else if (v == "SolidX2")
                cell.SetFrames(0x02020202u);
            else
                throw bad();
        } else if (key == "Width") {
            // The width applies to the whole column, so the last cell formatted in that column
            // decides it.
            grid_.SetColWidth(col, Number(key, v, 2, 32767));
        } else if (key == "WordWrap") {
            // A false value never clears word wrap already set on the cell.
            if (IsTrue(v)) cell.SetOptions(cell.Options() | zr::kOptWordWrap);
        } else if (key == "Font.Size") {
            cell.SetFontSize(Number(key, v, 1, 1000));
        } else if (key == "TextFormat") {
            cell.SetDataFormat(v);
        } else if (key == "Font.Style.Bold") {
            if (IsTrue(v)) style |= zr::kFontBold;
        } else if (key == "Font.Style.Italic") {
            if (IsTrue(v)) style |= zr::kFontItalic;
        } else if (key == "Font.Style.Underline") {
            if (IsTrue(v)) style |= zr::kFontUnderline;
        } else {
            throw bad();
        }
    }
    // When every style item is false or absent, the cell's existing style is left as it was.
    if (style) cell.SetFontStyle(style);
}

}  // namespace zentra::report
