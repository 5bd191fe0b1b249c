// Parser of the driver's connection text; see connection_params.h.
#include "connection_params.h"

#include <stdexcept>

#include "text/cp1251.h"

namespace kelvo::vocab {
namespace {

// These keys end a DBName value; they are compared without regard to letter case.
const char* const kKnownKeys[] = {"dbname", "user_name", "password", "lc_ctype"};

// Whether a known key followed by "=" starts at `pos` (blanks allowed around the key).
bool knownKeyAt(std::string_view text, size_t pos) {
    for (const char* key : kKnownKeys) {
        const std::string_view k(key);
        size_t p = pos;
        while (p < text.size() && text[p] == ' ')
            ++p;
        // A key that would run past the end of the text cannot match.
        if (p + k.size() > text.size()) continue;
        if (!zentra::text::equalsNoCase(text.substr(p, k.size()), k)) continue;
        p += k.size();
        while (p < text.size() && text[p] == ' ')
            ++p;
        if (p < text.size() && text[p] == '=') return true;
    }
    return false;
}

// `s` without the blanks at either end.
std::string trimmed(std::string_view s) {
    // Only spaces are trimmed, not tabs.
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

// Walks the pairs left to right; a part without "=" is skipped.
ConnectionParams parseConnectionParams(std::string_view text) {
    ConnectionParams p;
    size_t i = 0;
    while (i < text.size()) {
        const size_t eq = text.find('=', i);
        const size_t comma = text.find(',', i);
        // A part whose first comma comes before any "=" is skipped up to that comma; with no comma
        // left, parsing stops.
        if (eq == std::string_view::npos || (comma != std::string_view::npos && comma < eq)) {
            if (comma == std::string_view::npos) break;
            i = comma + 1;
            continue;
        }
        const std::string key = zentra::text::lowerCp1251(trimmed(text.substr(i, eq - i)));
        size_t end = text.size();
        // In "DBName=C:\a,b\db.fdb,user_name=SYS", the comma after "a" is followed by no known
        // key, so the value runs on to the comma before "user_name" and is "C:\a,b\db.fdb". With
        // no such comma it runs to the end of the text.
        if (key == "dbname") {
            for (size_t c = text.find(',', eq + 1); c != std::string_view::npos;
                 c = text.find(',', c + 1)) {
                if (knownKeyAt(text, c + 1)) {
                    end = c;
                    break;
                }
            }
        } else {
            end = text.find(',', eq + 1);
            if (end == std::string_view::npos) end = text.size();
        }
        const std::string value = trimmed(text.substr(eq + 1, end - eq - 1));
        // Only the database is converted to UTF-8; the other values stay cp1251. A repeated key
        // overwrites the earlier value, and an empty lc_ctype keeps WIN1251.
        if (key == "dbname")
            p.database = zentra::text::cp1251ToUtf8(value);
        else if (key == "user_name")
            p.user = value;
        else if (key == "password")
            p.password = value;
        else if (key == "lc_ctype" && !value.empty())
            p.charset = value;
        // When end is the text's size, this ends the loop.
        i = end + 1;
    }
    // This also throws when DBName is present but has an empty value.
    if (p.database.empty()) {
        throw std::runtime_error(
            zentra::text::utf8ToCp1251("В параметрах соединения не задан DBName"));
    }
    return p;
}

}  // namespace kelvo::vocab
