/*
 * Turns a print grid into an HTML page with Excel markup, an xls workbook or a dbf table, and
 * translates data format pictures into workbook number formats. Grid text is cp1251: the HTML
 * keeps it and declares windows-1251, while workbook texts are converted to UTF-8. The HTML and
 * workbook exports walk rows 0 to LastRow, read cells stored at their top-left corners, format
 * text with FormatCellText and report progress through grid.Progress. That reporting opens with
 * stage 0 and the row count, gives stage 1 with the current row, and closes with stage 2. Colours
 * and frame edges go through shared helpers, so both outputs read them alike.
 */
#include "document/export/grid_exports.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "document/kelvo_grid.h"
#include "document/view/data_format.h"
#include "document/view/paper.h"
#include "text/cp1251.h"
#include "text/markup.h"

namespace zentra::report {
namespace {

// Source literals are UTF-8; they become cp1251 so they compare and concatenate with grid text.
std::string Cp(const char* utf8) {
    return text::utf8ToCp1251(utf8);
}

// True for an empty text too, and for text of only spaces or control characters.
bool IsBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The picture is what follows the first '='; a format without '=' is all picture. Example:
// "name=0.00" gives "0.00".
std::string_view Picture(std::string_view dataFormat) {
    size_t eq = dataFormat.find('=');
    return eq == std::string_view::npos ? dataFormat : dataFormat.substr(eq + 1);
}

bool IsTextual(std::string_view dataFormat) {
    // The word is searched anywhere in the lower-cased format, in its name or its picture.
    static const std::string textual = Cp("текстовый");
    return text::lowerCp1251(dataFormat).find(textual) != std::string::npos;
}

// A data format that formats numbers (not empty, not textual, not a date picture).
bool IsNumericFormat(std::string_view dataFormat) {
    return !dataFormat.empty() && !IsTextual(dataFormat) && !IsDatePicture(Picture(dataFormat));
}

// Windows colours keep blue in the high byte.
xls::Rgb ToRgb(TColor c) {
    // Swaps the low and third bytes and drops the top byte: 0x00112233 becomes 0x332211.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

std::string HtmlColor(TColor c) {
    // Low byte first, so 0x00112233 gives "#332211", the same byte order ToRgb produces.
    static const char* hex = "0123456789ABCDEF";
    std::string s = "#";
    for (int shift : {0, 8, 16}) {
        unsigned v = (c >> shift) & 0xFF;
        s += hex[v >> 4];
        s += hex[v & 15];
    }
    return s;
}

// Edge bytes of Frames: left, top, right, bottom from the low byte up.
uint8_t EdgeByte(uint32_t frames, int side) {
    // Example: frames 0x00000100 with side 1 (top) gives 1.
    return uint8_t(frames >> (8 * side));
}

// The line of one edge byte, strongest bit first as the painter reads it; a 4-pixel line is
// heavier than a 2-pixel one in every output.
xls::LineStyle EdgeLine(uint8_t e) {
    // A byte with several bits takes the first one in this order: 0x0A (bits 8 and 2) is Double,
    // not Medium.
    if (e & 1) return xls::LineStyle::Thin;
    if (e & 8) return xls::LineStyle::Double;
    if (e & 2) return xls::LineStyle::Medium;
    if (e & 4) return xls::LineStyle::Thick;
    if (e & 16) return xls::LineStyle::Dashed;
    if (e & 32) return xls::LineStyle::Dotted;
    if (e & 64) return xls::LineStyle::DashDot;
    if (e & 128) return xls::LineStyle::DashDotDot;
    return xls::LineStyle::None;
}

// DashDot, DashDotDot and Dotted all become "thin dotted". Callers pass only edges whose line is
// not None.
const char* HtmlEdge(uint8_t e) {
    switch (EdgeLine(e)) {
        case xls::LineStyle::Thin:
            return "thin solid";
        case xls::LineStyle::Double:
            return "thin double";
        case xls::LineStyle::Medium:
            return "medium solid";
        case xls::LineStyle::Thick:
            return "thick solid";
        case xls::LineStyle::Dashed:
            return "thin dashed";
        default:
            return "thin dotted";
    }
}

// Every HTML line ends in CR LF.
void Line(std::string& out, std::string_view s) {
    out += s;
    out += "\r\n";
}

}  // namespace

// Text and date pictures become "@". Other pictures are copied character by character: digit
// places, points and section separators pass through. Any other character joins a literal run that
// flush writes in double quotes, and a double quote inside a literal is written escaped outside
// them. Example: "#,##0.00 kg" gives #,##0.00" kg", and "0.0.0" gives 0.0"."0.
std::string WorkbookNumberFormat(const std::string& dataFormat) {
    std::string_view pic = Picture(dataFormat);
    if (IsTextual(dataFormat) || IsDatePicture(pic)) return "@";
    std::string out, literal;
    // Closes the pending literal run; an empty run writes nothing.
    auto flush = [&] {
        if (!literal.empty()) out += "\"" + literal + "\"";
        literal.clear();
    };
    auto literalChar = [&](char c) {
        if (c == '"') {
            flush();
            out += "\\\"";
        } else {
            literal += c;
        }
    };
    bool pointSeen = false;  // a second point in a section is a literal, as the preview shows it
    for (size_t i = 0; i < pic.size(); ++i) {
        char c = pic[i];
        // A section separator starts a new section, where the first point counts as a decimal
        // point again.
        if (c == ';') pointSeen = false;
        if (c == '.' && pointSeen) {
            literalChar(c);
        } else if (c == '"' || c == '\'') {
            // A run in single or double quotes is copied as a literal up to the matching quote, or
            // to the end when unclosed. Setting i to end lets the loop's ++i step past the closing
            // quote.
            size_t end = pic.find(c, i + 1);
            if (end == std::string_view::npos) end = pic.size();
            for (size_t k = i + 1; k < end; ++k)
                literalChar(pic[k]);
            i = end;
        } else if (c == '0' || c == '#' || c == '.' || c == ';') {
            pointSeen = pointSeen || c == '.';
            flush();
            out += c;
        } else if (c == ',') {
            // A grouping comma only between digit places; elsewhere Excel would divide by 1000.
            if (i + 1 < pic.size() && (pic[i + 1] == '#' || pic[i + 1] == '0')) {
                flush();
                out += c;
            }
        } else if ((c == 'E' || c == 'e') && i + 1 < pic.size() &&
                   (pic[i + 1] == '+' || pic[i + 1] == '-')) {
            flush();
            out += 'E';
            out += pic[++i];
        } else {
            literalChar(c);  // "%", letters, blanks, currency texts: shown as written
        }
    }
    flush();
    // The workbook takes UTF-8, so the cp1251 result is converted at the end.
    return text::cp1251ToUtf8(out);
}

std::string ExportHtml(TKelvoGrid& grid, const std::string& fileName,
                       const text::FormatSettings& fs) {
    // The header lines hold Cyrillic text, so they go through Cp; the ASCII lines after them are
    // appended as they are.
    std::string out;
    for (const char* s :
         {"<html>", "<head>", "<title>Документ</title>",
          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
          "<meta name=ProgId content=Excel.Sheet>", "<STYLE type=\"text/css\">",
          "<!-- скрыть стили CSS от старых обозревателей"})
        Line(out, Cp(s));
    const TCellFormatList& formats = grid.Formats();
    // One CSS class per grid format, named after its position in the list; each cell names its
    // class by its format's Index.
    for (size_t n = 0; n < formats.Count(); ++n) {
        const TCellFormat& f = formats.At(n);
        Line(out, ".cf_" + std::to_string(n) + " {");
        Line(out,
             "font-family:\"" + text::escapeMarkup(grid.FontNames().NameOf(f.FontIndex)) + "\";");
        Line(out, "font-size:" + std::to_string(f.FontSize) + ".0pt;");
        Line(out, std::string("font-style:") + ((f.FontStyle & kFontItalic) ? "italic" : "normal") +
                      ";");
        Line(out,
             std::string("font-weight:") + ((f.FontStyle & kFontBold) ? "bold" : "normal") + ";");
        Line(out, std::string("text-decoration:") +
                      ((f.FontStyle & kFontUnderline) ? "underline" : "none") + ";");
        Line(out, "color:" + HtmlColor(f.FontColor) + ";");
        // VertAlign 0 is top, 1 bottom and any other value middle. HorzAlign 1 is right, 2 center,
        // 3 justify and any other value left.
        Line(out, std::string("vertical-align:") +
                      (f.VertAlign == 0   ? "top"
                       : f.VertAlign == 1 ? "bottom"
                                          : "middle") +
                      ";");
        Line(out, std::string("text-align:") +
                      (f.HorzAlign == 1   ? "right"
                       : f.HorzAlign == 2 ? "center"
                       : f.HorzAlign == 3 ? "justify"
                                          : "left") +
                      ";");
        Line(out, "background-color:" + HtmlColor(f.FillColor) + ";");
        static const char* kEdgeNames[4] = {
            "border-left:", "border-Top:", "border-Right:", "border-Bottom:"};
        // Only edges that have a line get a rule, so a format without frames writes no border
        // lines.
        for (int side = 0; side < 4; ++side)
            if (EdgeLine(EdgeByte(f.Frames, side)) != xls::LineStyle::None)
                Line(out, std::string(kEdgeNames[side]) + HtmlEdge(EdgeByte(f.Frames, side)) + ";");
        Line(out, "white-space:normal;");
        if (IsNumericFormat(f.DataFormat)) Line(out, "mso-number-format:Fixed;");
        Line(out, "}");
    }
    std::string sheetName =
        text::escapeMarkup(text::utf8ToCp1251(std::filesystem::path(fileName).filename().string()));
    for (const char* s : {"-->", "</STYLE>", "<!--[if gte mso 9]><xml>", " <x:ExcelWorkbook>",
                          "  <x:ExcelWorksheets>", "   <x:ExcelWorksheet>"})
        Line(out, s);
    Line(out, "    <x:Name>" + sheetName + "</x:Name>");
    for (const char* s : {"    <x:WorksheetOptions>",
                          "     <x:Print>",
                          "      <x:ValidPrinterInfo/>",
                          "      <x:PaperSizeIndex>9</x:PaperSizeIndex>",
                          "     </x:Print>",
                          "     <x:Selected/>",
                          "     <x:Panes>",
                          "      <x:Pane>",
                          "       <x:Number>1</x:Number>",
                          "       <x:ActiveRow>1</x:ActiveRow>",
                          "       <x:ActiveCol>1</x:ActiveCol>",
                          "      </x:Pane>",
                          "     </x:Panes>",
                          "     <x:ProtectContents>False</x:ProtectContents>",
                          "     <x:ProtectObjects>False</x:ProtectObjects>",
                          "     <x:ProtectScenarios>False</x:ProtectScenarios>",
                          "    </x:WorksheetOptions>",
                          "   </x:ExcelWorksheet>",
                          "  </x:ExcelWorksheets>",
                          "  <x:ProtectStructure>False</x:ProtectStructure>",
                          "  <x:ProtectWindows>False</x:ProtectWindows>",
                          " </x:ExcelWorkbook>",
                          "</xml><![endif]-->",
                          "</head>",
                          "<body>"})
        Line(out, s);
    Line(out, "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\">");
    const std::string progress = Cp("Экспорт в HTML...");
    const int lastRow = grid.LastRow(), lastCol = grid.LastCol();
    grid.Progress(progress, 0, 0, lastRow + 1, 0);
    for (int row = 0; row <= lastRow; ++row) {
        // Progress is reported every 100 rows, beginning at row 0.
        if (row % 100 == 0) grid.Progress(progress, 1, row, lastRow + 1, 0);
        Line(out, "<tr>");
        // Every column up to LastCol gets a td unless a join's spans already cover it, so each row
        // spans the same width.
        for (int col = 0; col <= lastCol; ++col) {
            TCellData* stored = grid.StoredCell(col, row);
            // A stored cell writes its own td. A joined one spans from its corner to LastCol and
            // LastRow: a cell at column 2, row 5 with LastCol 4 and LastRow 6 gets colspan=3
            // rowspan=2.
            if (stored && !stored->IsPlaceholder()) {
                TCellHandle cell = grid.GetCell(col, row);
                std::string spans;
                if (stored->IsJoined())
                    spans = " colspan=" + std::to_string(stored->LastCol - col + 1) +
                            " rowspan=" + std::to_string(stored->LastRow - row + 1) + " ";
                // Blank text is written as &nbsp;; any other text is formatted by its data format
                // and escaped.
                std::string shown = "&nbsp;";
                if (!IsBlank(stored->Text))
                    shown = text::escapeMarkup(
                        FormatCellText(stored->Text, stored->Format->DataFormat, false, fs).Text);
                Line(out, "<td " + spans + "class=cf_" + std::to_string(stored->Format->Index) +
                              " width=\"" + std::to_string(cell.Width()) + "\" height=\"" +
                              std::to_string(cell.Height()) + "\" >" + shown + "</td>");
            } else if (TCellData* master = grid.FindCell(col, row); master && master != stored) {
                // covered by a join written at its top-left corner
            } else {
                // Any other position writes an empty td in format 0 with the drawn column width
                // and row height. This includes a placeholder that no join covers.
                Line(out, "<td class=cf_0 width=\"" + std::to_string(grid.DrawnColWidth(col)) +
                              "\" height=\"" + std::to_string(grid.DrawnRowHeight(row)) +
                              "\">&nbsp;</td>");
            }
        }
        Line(out, "</tr>");
    }
    for (const char* s : {"</table>", "</body>", "</html>"})
        Line(out, s);
    grid.Progress(progress, 2, 0, 0, 0);
    return out;
}

xls::Workbook ExportWorkbook(TKelvoGrid& grid, const text::FormatSettings& fs) {
    xls::Workbook book;
    book.Title = "Экспорт данных из Kelvo Report 2.0";
    xls::Sheet& sheet = book.AddSheet(book.Title);
    const TPageSettings ps = grid.GetPageSettings();
    xls::PageSetup& page = sheet.Page();
    // Margins are divided by 2.5, and the scale is rounded and clamped to 10..400. An invalid
    // paper index leaves the sheet's paper size unchanged.
    page.MarginLeft = ps.MarginLeft / 2.5;
    page.MarginRight = ps.MarginRight / 2.5;
    page.MarginTop = ps.MarginTop / 2.5;
    page.MarginBottom = ps.MarginBottom / 2.5;
    page.Scale = std::clamp(int(std::lround(ps.Scale)), 10, 400);
    // Orientation 1 is landscape; any other value is portrait.
    page.Landscape = ps.Orientation == 1;
    if (ValidPaperIndex(ps.PaperIndex)) page.PaperSize = PaperFormats()[ps.PaperIndex].Code;

    const std::string progress = Cp("Экспорт в Excel...");
    const int lastRow = grid.LastRow();
    grid.Progress(progress, 0, 0, lastRow + 1, 0);
    // Each grid format becomes one workbook style the first time a cell uses it; later cells with
    // the same Index reuse that style.
    std::unordered_map<int, int> styleOfFormat;  // grid format index -> workbook style
    for (int row = 0; row <= lastRow; ++row) {
        grid.Progress(progress, 1, row, lastRow + 1, 0);
        // Only cells stored in the row are visited; placeholders and cells whose handle is empty
        // are skipped.
        for (const auto& stored : grid.RowCells(row)) {
            if (stored->IsPlaceholder()) continue;
            TCellHandle cell = grid.GetCell(stored->Col, row);
            if (cell.IsEmpty()) continue;
            const TCellFormat& f = *stored->Format;
            auto found = styleOfFormat.find(f.Index);
            if (found == styleOfFormat.end()) {
                xls::Style s;
                s.TextFont.Name = text::cp1251ToUtf8(grid.FontNames().NameOf(f.FontIndex));
                s.TextFont.Size = f.FontSize;
                s.TextFont.Bold = f.FontStyle & kFontBold;
                s.TextFont.Italic = f.FontStyle & kFontItalic;
                s.TextFont.Underline = f.FontStyle & kFontUnderline;
                s.TextFont.StrikeOut = f.FontStyle & kFontStrikeOut;
                s.TextFont.Color = ToRgb(f.FontColor);
                // An empty data format leaves the style's number format unset.
                if (!f.DataFormat.empty()) s.NumberFormat = WorkbookNumberFormat(f.DataFormat);
                s.Wrap = f.Options & kOptWordWrap;
                s.Rotation = std::clamp<int>(f.Angle, -90, 90);
                xls::Edge* edges[4] = {&s.Left, &s.Top, &s.Right, &s.Bottom};
                for (int side = 0; side < 4; ++side)
                    *edges[side] = {EdgeLine(EdgeByte(f.Frames, side)), ToRgb(f.FrameColor)};
                s.Fill = ToRgb(f.FillColor);
                // Unlike the HTML export, HorzAlign 0 maps to Left, and 3 or any value above 2
                // maps to General.
                s.Horz = f.HorzAlign == 0   ? xls::HAlign::Left
                         : f.HorzAlign == 1 ? xls::HAlign::Right
                         : f.HorzAlign == 2 ? xls::HAlign::Center
                                            : xls::HAlign::General;
                s.Vert = f.VertAlign == 0   ? xls::VAlign::Top
                         : f.VertAlign == 1 ? xls::VAlign::Bottom
                                            : xls::VAlign::Center;
                found = styleOfFormat.emplace(f.Index, book.AddStyle(s)).first;
            }
            const int style = found->second;
            const int col = stored->Col;
            // Covered positions carry the style too, so the whole merged area is drawn alike.
            for (int r = row; r <= stored->LastRow; ++r)
                for (int c = col; c <= stored->LastCol; ++c)
                    if (r != row || c != col) sheet.SetBlank(r, c, style);
            // Example: a joined cell at row 2, column 1 with LastRow 2 and LastCol 3 writes styled
            // blanks at (2,2) and (2,3) and adds the merge {2, 1, 2, 3}.
            if (stored->IsJoined()) sheet.AddMerge({row, col, stored->LastRow, stored->LastCol});
            const TDisplayText shown = FormatCellText(stored->Text, f.DataFormat, false, fs);
            // Text and date formats are always written as text. Otherwise the stored, unformatted
            // text is parsed with fs: text that parses is written as that number, and other text
            // as its formatted display.
            const bool asText = IsTextual(f.DataFormat) || IsDatePicture(Picture(f.DataFormat));
            std::optional<double> number;
            if (!asText && !IsBlank(stored->Text)) number = fs.parseNumber(stored->Text);
            // An empty display text is written as a single space.
            if (shown.Text.empty())
                sheet.SetText(row, col, " ", style);
            else if (number)
                sheet.SetNumber(row, col, *number, style);
            else
                sheet.SetText(row, col, text::cp1251ToUtf8(shown.Text), style);
            // Each cell sets its row's height and its column's width from the drawn sizes;
            // repeated sets for the same row or column write the same values.
            sheet.SetRowHeight(row, std::round(grid.DrawnRowHeight(row) / 1.4));
            sheet.SetColumnWidth(col, grid.DrawnColWidth(col) * 35);
        }
    }
    grid.Progress(progress, 2, 0, 0, 0);
    return book;
}

dbf::Table ExportDbfTable(TKelvoGrid& grid, const text::FormatSettings& fs) {
    // Field names come from each column's cell in row 0, and field types from the data format of
    // its cell in row 1.
    static const std::string kDate = Cp("дата"), kNumber = Cp("число");
    const int lastCol = grid.LastCol(), lastRow = grid.LastRow();
    std::vector<dbf::Field> fields;
    for (int col = 0; col <= lastCol; ++col) {
        dbf::Field field;
        const TCellData* head = grid.StoredCell(col, 0);
        if (head) {
            // The name is the head cell's text with trailing blanks or control characters and
            // leading spaces or tabs removed. A column without a head cell keeps the field's
            // default name.
            std::string name = head->Text;
            while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ')
                name.pop_back();
            // A name of only spaces and tabs gives npos, which min caps at the size, so the whole
            // name is erased.
            name.erase(0, std::min(name.size(), name.find_first_not_of(" \t")));
            field.Name = name;
        }
        const TCellData* typeCell = grid.StoredCell(col, 1);
        const std::string df =
            typeCell ? text::lowerCp1251(typeCell->Format->DataFormat) : std::string();
        const std::string pattern(Picture(df));
        // kDate is checked first, so a format that holds both words makes a date field.
        if (df.find(kDate) != std::string::npos) {
            field.Type = dbf::FieldType::Date;
        } else if (df.find(kNumber) != std::string::npos) {
            field.Type = dbf::FieldType::Numeric;
            field.Length = 15;
            // Decimals are the digit places after the point; literals after them do not count.
            size_t point = pattern.find('.');
            int decimals = 0;
            for (size_t i = point == std::string::npos ? pattern.size() : point + 1;
                 i < pattern.size() && (pattern[i] == '0' || pattern[i] == '#'); ++i)
                ++decimals;
            field.Decimals = decimals;
        } else if (IsTextual(df)) {
            // A textual format's picture is read as the field length; a picture that is no
            // integer, or lies outside 1..255, gives 255.
            std::optional<long long> n = text::parseMachineInteger(pattern);
            field.Length = n && *n >= 1 && *n <= 255 ? int(*n) : 255;
        }
        // A column whose format matches none of these keeps the field's default type and length.
        fields.push_back(field);
    }
    dbf::Table table(std::move(fields));
    // Records run from row 1, the same row that sets the types, to LastRow, one record per row.
    for (int row = 1; row <= lastRow; ++row) {
        table.AppendRecord();
        for (int col = 0; col <= lastCol; ++col) {
            const TCellData* cell = grid.StoredCell(col, row);
            // Missing and blank cells leave their field empty, as do numbers and dates that fail
            // to parse.
            if (!cell || IsBlank(cell->Text)) continue;
            switch (table.Fields()[col].Type) {
                case dbf::FieldType::Character:
                    table.SetText(col, cell->Text);
                    break;
                case dbf::FieldType::Numeric:
                    if (auto v = fs.parseNumber(cell->Text)) table.SetNumber(col, *v);
                    break;
                case dbf::FieldType::Date:
                    if (auto d = fs.parseDate(cell->Text))
                        table.SetDate(col, d->year(), d->month(), d->day());
                    break;
            }
        }
    }
    return table;
}

}  // namespace zentra::report
