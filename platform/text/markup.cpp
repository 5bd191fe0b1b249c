/*
 * Prepares text for HTML or XML. escapeMarkup replaces four markup characters byte by byte.
 * utf8ToCp1251Markup decodes UTF-8 one sequence at a time and emits cp1251 bytes or decimal
 * references.
 */
#include "text/markup.h"

#include "text/cp1251.h"

namespace zentra::text {

std::string escapeMarkup(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string utf8ToCp1251Markup(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Decode one sequence; anything malformed is one "?" for its first byte.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > utf8.size() ||
            !isValidUtf8(utf8.substr(i, static_cast<size_t>(len)))) {
            out += '?';
            ++i;
            continue;
        }
        // 0x7F >> len keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
        const int byte = unicodeToCp1251(cp);
        // U+0098 has a byte under the round-trip rule but no character, so it becomes "&#152;".
        if (byte >= 0 && cp != 0x98) {
            out += static_cast<char>(byte);
        } else {
            out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
        }
        i += static_cast<size_t>(len);
    }
    return out;
}

}  // namespace zentra::text
