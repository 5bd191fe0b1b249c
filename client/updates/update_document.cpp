/*
 * Turns the raw bytes of update.xml into a parsed tree and reads values from it. decodeXml picks
 * the source encoding and transcodes to UTF-8. UpdateDocument::load stores that result and parses
 * the UTF-8 text with pugixml, and find and value then search the tree in document order. The free
 * helpers read an element's text and parse the dates, prices and integers of package fields,
 * returning nullopt instead of throwing on bad text.
 */
#include "update_document.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>

#include "encodings.h"
#include "text/cp1251.h"
#include "text/format_settings.h"

namespace zentra::updates {

namespace {

// The encoding label of an ASCII-compatible XML prolog, or empty.
std::string declaredEncoding(std::string_view bytes) {
    // Only a prolog at byte 0 counts, and only up to the first "?>". For <?xml version="1.0"
    // encoding="windows-1251"?> the scan starts 8 characters after "encoding", skips blanks, tabs
    // and '=', and returns the text up to the matching quote: windows-1251.
    if (bytes.substr(0, 5) != "<?xml") return {};
    const size_t end = bytes.find("?>");
    if (end == std::string_view::npos) return {};
    const std::string_view prolog = bytes.substr(0, end);
    const size_t at = prolog.find("encoding");
    if (at == std::string_view::npos) return {};
    size_t i = at + 8;
    while (i < prolog.size() && (prolog[i] == ' ' || prolog[i] == '=' || prolog[i] == '\t'))
        ++i;
    if (i >= prolog.size() || (prolog[i] != '"' && prolog[i] != '\'')) return {};
    const char quote = prolog[i];
    const size_t close = prolog.find(quote, i + 1);
    if (close == std::string_view::npos) return {};
    return std::string(prolog.substr(i + 1, close - i - 1));
}

std::string_view trim(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

DecodedXml decodeXml(std::string_view bytes) {
    DecodedXml out;
    // Checks run from the strongest evidence to the weakest: byte-order marks, then the zero-byte
    // pattern of an unmarked UTF-16 prolog, then a declared label, then a UTF-8 test, and
    // windows-1251 last. A mark is cut off before transcoding, while the unmarked UTF-16 branches
    // pass every byte.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        out = {toUtf8(bytes.substr(3), "utf-8"), "utf-8", "BOM"};
    } else if (bytes.substr(0, 2) == "\xFF\xFE") {
        out = {toUtf8(bytes.substr(2), "utf-16le"), "utf-16le", "BOM"};
    } else if (bytes.substr(0, 2) == "\xFE\xFF") {
        out = {toUtf8(bytes.substr(2), "utf-16be"), "utf-16be", "BOM"};
    } else if (bytes.substr(0, 4) == std::string_view("<\0?\0", 4)) {
        out = {toUtf8(bytes, "utf-16le"), "utf-16le", "declared"};
    } else if (bytes.substr(0, 4) == std::string_view("\0<\0?", 4)) {
        out = {toUtf8(bytes, "utf-16be"), "utf-16be", "declared"};
    } else if (const std::string label = declaredEncoding(bytes); !label.empty()) {
        std::string name = canonicalEncoding(label);
        // An unknown label stops loading instead of falling through to the guesses below.
        if (name.empty()) throw EncodingFailure("Неизвестная кодировка <" + label + ">");
        // A single-byte document cannot be UTF-16 whatever its prolog says.
        if (name == "utf-16le" || name == "utf-16be") name = "utf-8";
        out = {toUtf8(bytes, name), name, "declared"};
    } else if (text::looksLikeUtf8(bytes)) {
        out = {std::string(bytes), "utf-8", "assumed"};
    } else {
        out = {toUtf8(bytes, "windows-1251"), "windows-1251", "assumed"};
    }
    return out;
}

UpdateDocument::UpdateDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
UpdateDocument::~UpdateDocument() = default;

// Parsed as UTF-8 whatever the prolog still says: the text has been transcoded already.
void UpdateDocument::load(std::string_view bytes) {
    // decoded_ is replaced before parsing, so after a parse failure decoded() already reports the
    // new encoding. The offset in the error message counts bytes of the UTF-8 text, which can
    // differ from positions in the file.
    decoded_ = decodeXml(bytes);
    const pugi::xml_parse_result r = doc_->load_buffer(decoded_.utf8.data(), decoded_.utf8.size(),
                                                       pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        throw XmlFailure(std::string("Ошибка разбора update.xml: ") + r.description() +
                         " (позиция " + std::to_string(r.offset) + ")");
    }
    if (!doc_->document_element())
        throw XmlFailure("Ошибка разбора update.xml: нет корневого элемента");
}

// Depth-first without recursion, so that deep nesting cannot exhaust the stack.
pugi::xml_node UpdateDocument::find(const char* name) const {
    // Pre-order walk. The loop moves to the first child when there is one; otherwise it climbs
    // until a node has a next sibling and steps to it. Climbing past the top-level nodes reaches
    // the document node, whose null parent ends the loop.
    pugi::xml_node node = doc_->first_child();
    while (node) {
        // Only element nodes match, so a declaration or processing instruction with the same name
        // is passed over.
        if (node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0) return node;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent();
        if (node) node = node.next_sibling();
    }
    return {};
}

std::optional<std::string> UpdateDocument::value(const char* name) const {
    const pugi::xml_node n = find(name);
    // A missing element gives nullopt, and an element with no children gives an empty string, so
    // callers can tell the two apart.
    if (!n) return std::nullopt;
    return firstChildText(n);
}

std::string firstChildText(const pugi::xml_node& element) {
    const pugi::xml_node first = element.first_child();
    if (!first) return {};
    // Text and CDATA first children are returned directly. For any other first child, text() reads
    // that node's own first text child, so <a><b>x</b>y</a> gives "x", not "y".
    if (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata) return first.value();
    return first.text().get();
}

std::string childText(const pugi::xml_node& parent, const char* name) {
    // Only direct children are searched, and the first one with that name is used.
    const pugi::xml_node c = parent.child(name);
    return c ? firstChildText(c) : std::string();
}

std::optional<text::Date> parsePackageDate(std::string_view s) {
    s = trim(s);
    // Exactly ten characters with '-' at index 4 go to the ISO machine parser; everything else
    // goes to the Russian format settings.
    if (s.size() == 10 && s[4] == '-') return text::parseMachineDate(s);
    return text::FormatSettings::russian().parseDate(s);
}

std::optional<double> parsePackagePrice(std::string_view s) {
    s = trim(s);
    if (s.empty()) return std::nullopt;
    std::string t(s);
    // A text holding both separators is refused, so "1.234,50" gives nullopt. A comma alone
    // becomes a point, so "12,5" gives 12.5. Several commas, as in "1,2,3", become "1.2.3", where
    // from_chars stops early and the value is refused.
    const bool comma = t.find(',') != std::string::npos;
    if (comma) {
        if (t.find('.') != std::string::npos) return std::nullopt;
        for (char& c : t)
            if (c == ',') c = '.';
    }
    double v = 0;
    const char* b = t.data();
    const char* e = b + t.size();
    // t is not empty here, so *b can be read. One leading '+' is skipped before from_chars. The
    // fixed format refuses exponents such as "1e3".
    if (*b == '+') ++b;
    const auto r = std::from_chars(b, e, v, std::chars_format::fixed);
    // The whole text must be consumed and the value must be finite. A lone "+" leaves an empty
    // range, which from_chars rejects.
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> parsePackageInteger(std::string_view s) {
    s = trim(s);
    // One '+' is removed, and "+" alone leaves an empty view, which the check below rejects.
    // Values beyond long long give result_out_of_range and so nullopt; " 42 " gives 42.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace zentra::updates
