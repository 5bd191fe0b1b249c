/*
 * Turns a data set into SYLK text and writes it to disk. SylkText first emits the header: the ID
 * record, the format table whose order gives the format numbers, four font records, and F and O
 * option records. For each column it then emits a width record, a border format record and a
 * caption cell in row 2. Records follow from row 3, one C record per non-empty cell. ExportToSylk
 * holds a WalkGuard on the data set while the text is built and converted to cp1251, then writes a
 * temporary file and renames it over the target.
 */
#include "sylk_export.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "pick_list.h"
#include "record_search.h"
#include "text/cp1251.h"

namespace zentra::grid {

namespace {

// The escape byte that starts SYLK's in-text escapes, such as the ESC " : line break.
constexpr char kEsc = '\x1b';

// The 36 number formats; their positions are the format numbers (19: dates).
std::vector<std::string> numberFormats() {
    const std::string e = std::string(1, kEsc) + "Ns";
    return {
        "P;PGeneral",
        "P;P0",
        "P;P0.00",
        "P;P#,##0",
        "P;P#,##0.00",
        "P;P#,##0_" + e + "_.;;\\-#,##0_" + e + "_.",
        "P;P#,##0_" + e + "_.;;[Red]\\-#,##0_" + e + "_.",
        "P;P#,##0.00_" + e + "_.;;\\-#,##0.00_" + e + "_.",
        "P;P#,##0.00_" + e + "_.;;[Red]\\-#,##0.00_" + e + "_.",
        "P;P#,##0\"$\";;\\-#,##0\"$\"",
        "P;P#,##0\"$\";;[Red]\\-#,##0\"$\"",
        "P;P#,##0.00\"$\";;\\-#,##0.00\"$\"",
        "P;P#,##0.00\"$\";;[Red]\\-#,##0.00\"$\"",
        "P;P0%",
        "P;P0.00%",
        "P;P0.00E+00",
        "P;P##0.0E+0",
        "P;P#\" \"?/?",
        "P;P#\" \"?\?/??",
        "P;Pdd/mm/yyyy",
        "P;Pdd/mmm/yy",
        "P;Pdd/mmm",
        "P;Pmmm/yy",
        "P;Ph:mm\\ AM/PM",
        "P;Ph:mm:ss\\ AM/PM",
        "P;Ph:mm",
        "P;Ph:mm:ss",
        "P;Pdd/mm/yyyy\\ h:mm",
        "P;Pmm:ss",
        "P;Pmm:ss.0",
        "P;P@",
        "P;P[h]:mm:ss",
        "P;P_-* #,##0\"$\"_-;;\\-* #,##0\"$\"_-;;_-* \"-\"\"$\"_-;;_-@_-",
        "P;P_-* #,##0_" + e + "_._-;;\\-* #,##0_" + e + "_._-;;_-* \"-\"_" + e + "_._-;;_-@_-",
        "P;P_-* #,##0.00\"$\"_-;;\\-* #,##0.00\"$\"_-;;_-* \"-\"??\"$\"_-;;_-@_-",
        "P;P_-* #,##0.00_" + e + "_._-;;\\-* #,##0.00_" + e + "_._-;;_-* \"-\"??_" + e +
            "_._-;;_-@_-",
    };
}

// Appends a text for a K"..." value: line breaks (CR LF, lone CR, lone LF) as ESC " :", and ";"
// doubled so that it does not end the record.
void appendCellText(std::string& out, const std::string& s) {
    // For example, "a\r\nb;c" becomes a, ESC " :, b, ;;, c. CR LF produces one break, not two,
    // because the LF is skipped.
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r' || c == '\n') {
            out += kEsc;
            out += " :";
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (c == ';') {
            out += ";;";
        } else {
            out += c;
        }
    }
}

std::string cellText(const std::string& s) {
    std::string r;
    appendCellText(r, s);
    return r;
}

// Appends a number with a point and at most 15 significant digits (the "%.15g" form).
void appendNumber(std::string& out, double d) {
    char buf[40];
    // to_chars ignores the locale, so the decimal separator is always a point even where the
    // locale uses a comma.
    out.append(buf, std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15).ptr);
}

void appendNumber(std::string& out, const data::Value& v) {
    // Integers are formatted as integers rather than going through double and the 15-digit form.
    if (v.kind() == data::Value::Kind::Integer) {
        char buf[24];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, v.toInt()).ptr);
        return;
    }
    appendNumber(out, v.toDouble());
}

// Boolean fields count as numbers, so they are written through appendNumber rather than as quoted
// text.
bool isNumber(data::FieldKind k) {
    return k == data::FieldKind::Integer || k == data::FieldKind::Float ||
           k == data::FieldKind::Boolean;
}

}  // namespace

std::string SylkText(data::DataSet& ds, const std::vector<SylkColumn>& columns,
                     const std::function<void(int)>& progress) {
    std::string out = "ID;PWXL;N;E\r\n";
    for (const std::string& f : numberFormats())
        out += f + "\r\n";
    for (int i = 0; i < 4; ++i)
        out += "P;FArial Cyr;M200\r\n";
    out += "F;P0;DG0G8;M255\r\nO;L;D;V0;K47;G100 0.001\r\n";
    // Columns are numbered from 1. The width record takes pixels divided by 6, so the default 64
    // pixels gives 10.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        std::string caption;
        for (std::size_t k = 0; k < columns[i].caption.size(); ++k)
            caption += (k ? "\r\n" : "") + columns[i].caption[k];
        out += "F;W" + n + " " + n + " " + std::to_string(columns[i].width / 6) + "\r\n";
        out += "F;SLRTBM0;Y2;X" + n + "\r\n";
        out += "C;Y2;X" + n + ";K\"" + cellText(caption) + "\"\r\n";
    }
    // A closed data set still yields a valid file holding only the header and the captions.
    if (!ds.isOpen()) return out + "E\r\n";
    std::vector<std::string> xs;
    // The ";X<n>" parts are built once here, not once per cell.
    for (std::size_t i = 0; i < columns.size(); ++i)
        xs.push_back(";X" + std::to_string(i + 1));
    // Records are appended in place: a large export is one long string built once.
    int r = 3;
    // Row 3 is the first data row, under the captions in row 2.
    char ybuf[16];
    for (ds.first(); !ds.eof(); ds.next(), ++r) {
        // y points into ybuf and is rewritten for each record, so it is valid only within that
        // record's iteration.
        const std::string_view y(ybuf, std::to_chars(ybuf, ybuf + sizeof ybuf, r).ptr);
        // The lambda appends the common "C;Y..;X..;K" prefix and returns out itself, so the value
        // can be appended by chaining onto the call.
        auto cell = [&](std::size_t i) -> std::string& {
            out += "C;Y";
            out += y;
            out += xs[i];
            out += ";K";
            return out;
        };
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const SylkColumn& c = columns[i];
            // A column with no field gets no cells but keeps its X number, so the columns after it
            // stay in place.
            if (c.field < 0) continue;
            const data::FieldKind kind = ds.field(c.field).kind;
            const data::Value& v = ds.value(c.field);
            if (isNumber(kind)) {
                if (c.pickList) {
                    // The field's display text is matched against the pick list's stored values;
                    // when nothing matches, no cell is written.
                    int item = c.pickList->indexOfStoreValue(ds.displayText(c.field));
                    if (item >= 0) {
                        cell(i) += '"';
                        appendCellText(out, c.pickList->at(item).displayText);
                        out += "\"\r\n";
                    }
                } else if (!v.isNull()) {
                    appendNumber(cell(i), v);
                    out += "\r\n";
                }
            } else if (kind == data::FieldKind::Date || kind == data::FieldKind::DateTime) {
                // A null date leaves the cell empty. A non-null one gets a format record pointing
                // the cell at format 19, and the C record that follows has no Y or X, so it
                // applies to that cell.
                if (v.isNull()) continue;
                out += "F;P19;FG0G;Y";
                out += y;
                out += xs[i];
                out += "\r\nC;K";
                appendNumber(out, kind == data::FieldKind::Date ? double(v.toDate().serial())
                                                                : v.toDateTime().toDays());
                out += "\r\n";
            } else {
                const std::string t =
                    kind == data::FieldKind::Memo ? v.toText() : ds.displayText(c.field);
                if (t.empty()) continue;
                cell(i) += '"';
                appendCellText(out, t);
                out += "\"\r\n";
            }
        }
        // Record n sits in row n + 2, so r - 2 is the count written so far; progress fires at r =
        // 1000 with 998, then every 1000 rows.
        if (progress && r % 1000 == 0) progress(r - 2);
    }
    return out + "E\r\n";
}

void ExportToSylk(data::DataSet& ds, const std::vector<SylkColumn>& columns,
                  const std::string& fileName, const std::function<void(int)>& progress) {
    std::string bytes;
    {
        // The guard's scope also covers the cp1251 conversion, which can throw. The data set is
        // therefore restored whether the conversion succeeds or fails, and before any file work
        // starts.
        WalkGuard guard(ds);
        bytes = text::utf8ToCp1251(SylkText(ds, columns, progress));
    }
    // Writing goes to fileName + ".tmp", so an existing file at fileName is replaced only by the
    // rename.
    const std::string tmp = fileName + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing first makes the stream check below cover the final flush as well as the write.
        f.close();
        if (!f) {
            std::remove(tmp.c_str());
            throw std::runtime_error("Не удалось записать файл: " + fileName);
        }
    }
    std::error_code ec;
    // The error_code overload reports failure through ec, so the temporary file can be removed
    // before throwing.
    std::filesystem::rename(tmp, fileName, ec);
    if (ec) {
        std::remove(tmp.c_str());
        throw std::runtime_error("Не удалось записать файл: " + fileName);
    }
}

}  // namespace zentra::grid
