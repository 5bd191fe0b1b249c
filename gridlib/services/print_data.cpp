/*
 * Builds a cell report on a ReportServer from a data set: a bold title cell in row 0, a caption
 * row in row 2, then one row per record. Each cell carries the comma text of a CellFormat, and the
 * anonymous helpers turn a record's field into printable text. PrintData creates, fills and shows
 * the report; a guard built before QRCreate calls QRFree even when creation throws. Any
 * std::exception is shown through the ServiceUi and makes the result false.
 */
#include "report_server.h"

#include <cassert>

#include "pick_list.h"
#include "record_search.h"
#include "sort_filter.h"

namespace zentra::grid {

namespace {

// A comma-text item: quoted (inner quotes doubled) when it holds a blank, comma or quote.
std::string item(const std::string& s) {
    // Only items holding a blank, comma or quote are quoted: Align=Left passes unchanged, while
    // TextFormat=# ##0.00 becomes "TextFormat=# ##0.00".
    if (s.find_first_of(" ,\"") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        // Each inner quote is doubled, so a"b becomes "a""b".
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

// Joins the title lines with ", "; an empty vector gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string r;
    for (const std::string& l : lines) {
        if (!r.empty()) r += ", ";
        r += l;
    }
    return r;
}

// Strips blanks only, not tabs: "  ab " gives "ab", and an all-blank string gives an empty one.
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Exact numerics carry a fixed number of decimals; they print with the money format.
bool isExactNumber(const data::FieldDef& f) {
    // A negative decimals count marks an approximate float, which prints in the general format
    // instead.
    return f.kind == data::FieldKind::Float && f.decimals >= 0;
}

// The text of one data cell: pick lists by the item's shown text, numbers and memos by their
// value, everything else by its trimmed display text.
std::string cellText(data::DataSet& ds, const PrintColumn& c) {
    // A column without a field prints an empty cell.
    if (c.field < 0) return {};
    const data::FieldDef& f = ds.field(c.field);
    const std::string display = ds.displayText(c.field);
    // The pick-list test comes first, so a pick-list column prints the item text even when its
    // field is a memo or a number.
    if (c.pickList) return c.pickList->displayFor(display);
    const data::Value& v = ds.value(c.field);
    if (f.kind == data::FieldKind::Memo) return v.isNull() ? std::string() : v.toText();
    if (f.kind == data::FieldKind::Float) {
        if (v.isNull()) return {};
        return isExactNumber(f) ? ds.formatSettings().formatFixed(v.toDouble(), f.decimals)
                                : ds.formatSettings().formatGeneral(v.toDouble());
    }
    return trimmed(display);
}

const char* alignName(PrintColumn::Align a) {
    switch (a) {
        case PrintColumn::Align::Right:
            return "Right";
        case PrintColumn::Align::Center:
            return "Center";
        case PrintColumn::Align::Left:
            break;
    }
    return "Left";
}

}  // namespace

std::string CellFormat::text() const {
    // Align and VAlign are always written; the other keys appear only when set, always in this
    // order, and each whole key=value item goes through item() for quoting.
    std::vector<std::string> items = {"Align=" + align, "VAlign=" + vAlign};
    if (!cellFrames.empty()) items.push_back("CellFrames=" + cellFrames);
    if (!width.empty()) items.push_back("Width=" + width);
    if (wordWrap) items.push_back("WordWrap=True");
    if (fontSize > 0) items.push_back("Font.Size=" + std::to_string(fontSize));
    if (!textFormat.empty()) items.push_back("TextFormat=" + textFormat);
    if (bold) items.push_back("Font.Style.Bold=True");
    if (italic) items.push_back("Font.Style.Italic=True");
    if (underline) items.push_back("Font.Style.Underline=True");
    std::string r;
    for (const std::string& i : items) {
        if (!r.empty()) r += ',';
        r += item(i);
    }
    return r;
}

bool PrintData(ReportServer& server, data::DataSet& ds, const std::vector<PrintColumn>& columns,
               const std::string& title, const std::string& key, ServiceUi& ui) {
    // Declared inside the try, so QRFree runs before the catch shows the error; its own failure is
    // swallowed.
    struct Free {
        ReportServer& s;
        ~Free() {
            try {
                s.QRFree();
            } catch (...) {
                // Freeing a half-made report must not hide the error that stopped it.
            }
        }
    };
    try {
        Free freeAtEnd{server};
        server.QRCreate(title, key, "Arial", 10);
        int row = 0;
        // Kept as a non-const variable because QRSetCellData takes the text, like the row, by
        // reference.
        std::string text = title;
        CellFormat head;
        head.fontSize = 12;
        head.bold = true;
        server.QRSetCellData(0, row, text, head.text());
        // Row 1 stays empty between the title and the captions.
        row = 2;
        for (size_t c = 0; c < columns.size(); ++c) {
            CellFormat f;
            f.align = "Center";
            f.cellFrames = "SolidX2";
            // The column width in pixels, passed as text.
            f.width = std::to_string(columns[c].width);
            f.wordWrap = true;
            f.fontSize = 10;
            f.bold = true;
            text = joined(columns[c].caption);
            server.QRSetCellData(static_cast<int>(c), row, text, f.text());
        }
        if (ds.isOpen()) {
            WalkGuard walk(ds);
            ds.last();  // every record read before the walk, as the count is needed anyway
            for (ds.first(); !ds.eof(); ds.next()) {
                // The row is advanced before the cells, so the first record lands in row 3.
                ++row;
                for (size_t c = 0; c < columns.size(); ++c) {
                    const PrintColumn& col = columns[c];
                    CellFormat f;
                    f.align = alignName(col.align);
                    f.cellFrames = "Solid";
                    f.wordWrap = true;
                    f.fontSize = 10;
                    // The money format applies only where cellText prints a fixed-decimals number,
                    // not a pick-list item.
                    if (col.field >= 0 && !col.pickList && isExactNumber(ds.field(col.field)))
                        f.textFormat = "# ##0.00";
                    text = cellText(ds, col);
                    server.QRSetCellData(static_cast<int>(c), row, text, f.text());
                }
            }
        }
        server.QRShowModal(0);
        return true;
    } catch (const std::exception& e) {
        // Only std::exception is caught here; other exceptions leave the function, though the
        // guard still frees the report.
        ui.ShowError(std::string(e.what()) + "\r\n" + "Ошибка в методе ExecutePrint.");
        return false;
    }
}

}  // namespace zentra::grid
