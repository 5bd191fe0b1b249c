/*
 * Splits cell text into display lines at CR, LF or CRLF and, when wrapping, into pieces that fit a
 * width measured by an ITextMeasurer. Every piece is a view into the given text, so that text must
 * outlive the result.
 */
#include "text_layout.h"

#include <algorithm>

namespace zentra::report {

// Appends the pieces one source line breaks into at `width`.
static void wrapLine(std::string_view line, int width, ITextMeasurer& m, const TFontSpec& font,
                     std::vector<std::string_view>& out) {
    if (line.empty()) {
        out.push_back(line);
        return;
    }
    size_t pos = 0;
    while (pos < line.size()) {
        size_t end = pos, lastSpace = std::string_view::npos;
        // Grows the piece one byte at a time while the measured prefix fits. With one unit per
        // byte and width 3, "ab cd" stops at 'c', breaks after the space as "ab", then takes "cd".
        while (end < line.size() && m.TextWidth(font, line.substr(pos, end - pos + 1)) <= width) {
            if (line[end] == ' ') lastSpace = end;
            ++end;
        }
        if (end == line.size()) {
            out.push_back(line.substr(pos));
            break;
        }
        size_t next;
        if (line[end] == ' ') {  // the fitting part ends at a word boundary
            out.push_back(line.substr(pos, end - pos));
            next = end;
        } else if (lastSpace != std::string_view::npos && lastSpace > pos) {
            out.push_back(line.substr(pos, lastSpace - pos));
            next = lastSpace + 1;
        } else {  // a word wider than the cell breaks between bytes
            // Taking at least one byte keeps pos moving even when a single byte is wider than the
            // cell.
            const size_t cut = std::max(end, pos + 1);
            out.push_back(line.substr(pos, cut - pos));
            pos = cut;
            continue;
        }
        while (next < line.size() && line[next] == ' ')
            ++next;
        pos = next;
    }
}

std::vector<std::string_view> LayoutLines(std::string_view text, bool wrap, int width,
                                          ITextMeasurer& measurer, const TFontSpec& font) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t brk = text.find_first_of("\r\n", start);
        std::string_view line =
            text.substr(start, brk == std::string_view::npos ? text.npos : brk - start);
        if (wrap)
            wrapLine(line, width, measurer, font, out);
        else
            out.push_back(line);
        if (brk == std::string_view::npos) break;
        start = brk + 1;
        if (text[brk] == '\r' && start < text.size() && text[start] == '\n') ++start;
        // A trailing break adds no empty line, while empty text still yields one empty line.
        if (start == text.size()) break;
    }
    return out;
}

}  // namespace zentra::report
