// ".xlsx" through libxlsxwriter: one libxlsxwriter format per workbook style, cells, merges,
// sizes, page setup and the title as a document property.
#include <xlsxwriter.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <memory>

#include "xls/xls_writer.h"

namespace zentra::xls {
namespace {

// libxlsxwriter takes 0 as "no colour"; black has its own value.
lxw_color_t Color(Rgb c) {
    // Any nonzero Rgb goes to libxlsxwriter unchanged; only zero is swapped for the library's
    // black constant.
    return c == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(c);
}

// The trailing return gives a thin border for a value outside the listed enumerators, which the
// switch alone would leave without a result.
uint8_t Border(LineStyle s) {
    switch (s) {
        case LineStyle::None:
            return LXW_BORDER_NONE;
        case LineStyle::Thin:
            return LXW_BORDER_THIN;
        case LineStyle::Medium:
            return LXW_BORDER_MEDIUM;
        case LineStyle::Dashed:
            return LXW_BORDER_DASHED;
        case LineStyle::Dotted:
            return LXW_BORDER_DOTTED;
        case LineStyle::Thick:
            return LXW_BORDER_THICK;
        case LineStyle::Double:
            return LXW_BORDER_DOUBLE;
        case LineStyle::DashDot:
            return LXW_BORDER_DASH_DOT;
        case LineStyle::DashDotDot:
            return LXW_BORDER_DASH_DOT_DOT;
    }
    return LXW_BORDER_THIN;
}

// WriteXlsx builds these in the order of book.Styles(), so a cell's StyleIndex indexes the
// resulting vector directly. Font name, size and colour are always set; every other attribute is
// set only when the style asks for it, so libxlsxwriter's defaults stay in place otherwise.
lxw_format* MakeFormat(lxw_workbook* wb, const Style& s) {
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, s.TextFont.Name.c_str());
    format_set_font_size(f, s.TextFont.Size);
    format_set_font_color(f, Color(s.TextFont.Color));
    if (s.TextFont.Bold) format_set_bold(f);
    if (s.TextFont.Italic) format_set_italic(f);
    if (s.TextFont.Underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (s.TextFont.StrikeOut) format_set_font_strikeout(f);
    if (!s.NumberFormat.empty()) format_set_num_format(f, s.NumberFormat.c_str());
    // General sets no horizontal alignment, so the cell keeps the spreadsheet's default alignment
    // by value type.
    switch (s.Horz) {
        case HAlign::General:
            break;
        case HAlign::Left:
            format_set_align(f, LXW_ALIGN_LEFT);
            break;
        case HAlign::Center:
            format_set_align(f, LXW_ALIGN_CENTER);
            break;
        case HAlign::Right:
            format_set_align(f, LXW_ALIGN_RIGHT);
            break;
        case HAlign::Justify:
            format_set_align(f, LXW_ALIGN_JUSTIFY);
            break;
    }
    // Vertical alignment is always written; any VAlign other than Top or Center is written as
    // bottom.
    format_set_align(f, s.Vert == VAlign::Top      ? LXW_ALIGN_VERTICAL_TOP
                        : s.Vert == VAlign::Center ? LXW_ALIGN_VERTICAL_CENTER
                                                   : LXW_ALIGN_VERTICAL_BOTTOM);
    if (s.Wrap) format_set_text_wrap(f);
    // The angle is clamped to -90..90 before narrowing to int16_t: 120 is written as 90, -135 as
    // -90. Zero writes nothing.
    if (s.Rotation != 0) format_set_rotation(f, int16_t(std::clamp(s.Rotation, -90, 90)));
    // A side gets a colour only when it has a line, so a side with no line carries no colour.
    if (s.Left.Style != LineStyle::None) {
        format_set_left(f, Border(s.Left.Style));
        format_set_left_color(f, Color(s.Left.Color));
    }
    if (s.Right.Style != LineStyle::None) {
        format_set_right(f, Border(s.Right.Style));
        format_set_right_color(f, Color(s.Right.Color));
    }
    if (s.Top.Style != LineStyle::None) {
        format_set_top(f, Border(s.Top.Style));
        format_set_top_color(f, Color(s.Top.Color));
    }
    if (s.Bottom.Style != LineStyle::None) {
        format_set_bottom(f, Border(s.Bottom.Style));
        format_set_bottom_color(f, Color(s.Bottom.Color));
    }
    // A fill becomes a solid pattern whose background is the fill colour; without one the format
    // has no pattern.
    if (s.Fill) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, Color(*s.Fill));
    }
    return f;
}

// Every libxlsxwriter status other than LXW_NO_ERROR becomes an XlsError naming the step (`what`)
// and carrying the library's own error text.
void Check(lxw_error e, const char* what) {
    if (e != LXW_NO_ERROR)
        throw XlsError(std::string("Ошибка записи книги .xlsx (") + what + "): " + lxw_strerror(e));
}

}  // namespace

void WriteXlsx(const Workbook& book, const std::filesystem::path& path) {
    // All sheets are checked before workbook_new_opt, so an oversize workbook is refused before
    // any file is created at path.
    for (const Sheet& s : book.Sheets())
        if (s.LastCol() >= kXlsxMaxCols || s.LastRow() >= kXlsxMaxRows)
            throw XlsError("Лист \"" + s.Name() + "\" больше предела формата .xlsx");
    // libxlsxwriter prints numbers with the C library: a decimal comma from the process locale
    // (Qt applications take it from the environment) would corrupt the XML.
    struct NumericLocale {
        // The name is copied into a string because the pointer setlocale returns may be
        // overwritten by the next setlocale call; when none is reported, "C" is restored.
        std::string saved;
        NumericLocale() {
            const char* cur = std::setlocale(LC_NUMERIC, nullptr);
            saved = cur ? cur : "C";
            std::setlocale(LC_NUMERIC, "C");
        }
        ~NumericLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
    } numericLocale;
    // With constant_memory off, libxlsxwriter keeps the whole workbook in memory, so rows may be
    // written in any order, as the merge and cell loops below do.
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    if (!wb) throw XlsError("Не удалось создать файл \"" + path.string() + "\"");
    // workbook_close frees everything; a failure in between must still close it.
    struct Closer {
        lxw_workbook* wb;
        ~Closer() {
            if (wb) workbook_close(wb);
        }
    } closer{wb};
    // The title is copied into a local because the properties field is a non-const char*; the copy
    // lives until this function returns, past workbook_close.
    lxw_doc_properties props{};
    std::string title = book.Title;
    props.title = title.data();
    workbook_set_properties(wb, &props);
    std::vector<lxw_format*> formats;
    for (const Style& s : book.Styles())
        formats.push_back(MakeFormat(wb, s));
    for (const Sheet& sheet : book.Sheets()) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.Name().c_str());
        if (!ws) throw XlsError("Имя листа \"" + sheet.Name() + "\" не принято");
        const PageSetup& p = sheet.Page();
        worksheet_set_margins(ws, p.MarginLeft, p.MarginRight, p.MarginTop, p.MarginBottom);
        // The print scale is clamped to 10..400 percent: 5 is written as 10, 500 as 400.
        worksheet_set_print_scale(ws, uint16_t(std::clamp(p.Scale, 10, 400)));
        if (p.Landscape)
            worksheet_set_landscape(ws);
        else
            worksheet_set_portrait(ws);
        worksheet_set_paper(ws, uint8_t(p.PaperSize));
        // libxlsxwriter adds the cell padding (5 of the 7 pixels of a digit) to the width it is
        // given; the model's width already holds it, as in the ".xls" column records.
        for (auto [col, width] : sheet.ColumnWidths()) {
            // The width is in 1/256 of a character. For 2560: chars = 10, which is above 1 + 5/7 ≈
            // 1.714, so 10 - 0.714 ≈ 9.29 is passed. For 256: chars = 1, so it is divided instead:
            // 1 / 1.714 ≈ 0.58. Both branches give 1 at the threshold, so narrow widths never
            // reach zero or below.
            double chars = width / 256.0;
            chars = chars > 1 + 5.0 / 7 ? chars - 5.0 / 7 : chars / (1 + 5.0 / 7);
            Check(worksheet_set_column(ws, col, col, chars, nullptr), "column");
        }
        for (auto [row, points] : sheet.RowHeights())
            Check(worksheet_set_row(ws, row, points, nullptr), "row");
        for (const Merge& m : sheet.Merges())
            Check(worksheet_merge_range(ws, m.FirstRow, m.FirstCol, m.LastRow, m.LastCol, "",
                                        formats[0]),
                  "merge");
        for (const Cell& c : sheet.Cells()) {
            // at() checks the index: a StyleIndex with no style throws std::out_of_range instead
            // of writing an unstyled cell.
            lxw_format* f = formats.at(c.StyleIndex);
            switch (c.Kind) {
                case CellKind::Blank:
                    Check(worksheet_write_blank(ws, c.Row, c.Col, f), "cell");
                    break;
                case CellKind::Number:
                    Check(worksheet_write_number(ws, c.Row, c.Col, c.Number, f), "cell");
                    break;
                case CellKind::Text:
                    Check(worksheet_write_string(ws, c.Row, c.Col, c.Text.c_str(), f), "cell");
                    break;
            }
        }
    }
    // The closer is disarmed first so the workbook is closed exactly once, here, where its status
    // can be checked. Without this, the destructor would close it again. The locale guard was
    // declared earlier, so it is restored only after this close has written the file.
    closer.wb = nullptr;
    Check(workbook_close(wb), "file");
}

}  // namespace zentra::xls
