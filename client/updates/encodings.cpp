/*
 * Converts text between UTF-8 and the other encodings the update files may use. canonicalEncoding
 * folds a label to one canonical name, and toUtf8 accepts only those names and dispatches to the
 * matching decoder. Two single-byte code pages are decoded through 128-entry tables for bytes
 * 0x80..0xFF, UTF-16 in either byte order is decoded with surrogate pairs, and windows-1251 goes
 * through the shared text helpers. utf8ToCp866 succeeds only when every character has a byte,
 * while utf8ToCp1251Lossy always produces output, with '?' for what it cannot write.
 */
#include "encodings.h"

#include <array>
#include <cassert>
#include <cstdint>

#include "text/cp1251.h"

namespace zentra::updates {

using text::appendUtf8;

namespace {

// Upper halves of the two Cyrillic DOS/Unix code pages (bytes 0x80..0xFF).
constexpr std::array<char16_t, 128> kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

constexpr std::array<char16_t, 128> kKoi8r = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580,
    0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451,
    0x2553, 0x2554, 0x2555, 0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x00A9, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441,
    0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A};


// Decodes one code point of valid UTF-8 at `i` (the caller has validated the text).
char32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte alone: D0 96 gives len 2 and (0x10 << 6) | 0x16 = 0x416.
    // The loop bound keeps a truncated sequence from reading past the end.
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len && i + k < s.size(); ++k)
        c = (c << 6) | (s[i + k] & 0x3F);
    i += len;
    return c;
}

std::string singleByteToUtf8(std::string_view bytes, const std::array<char16_t, 128>& table) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes)
        appendUtf8(out, b < 0x80 ? char32_t(b) : char32_t(table[b - 0x80]));
    return out;
}

// Marking this [[noreturn]] lets toUtf8 end on a call to invalid without a return statement.
[[noreturn]] void invalid(std::string_view encoding) {
    throw EncodingFailure("Недопустимые символы в кодировке " + std::string(encoding));
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string_view name) {
    // An odd byte count cannot hold whole code units.
    if (bytes.size() % 2) invalid(name);
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]),
                   b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00) {
            // A high surrogate needs a full second unit after it; D83D DE00 combines to 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            if (i + 3 >= bytes.size()) invalid(name);
            const char16_t low = unit(i + 2);
            if (low < 0xDC00 || low >= 0xE000) invalid(name);
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c < 0xE000) {
            // A low surrogate without a high one before it is rejected.
            invalid(name);
        }
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace

std::string canonicalEncoding(std::string_view label) {
    std::string l;
    // Only ASCII letters are lowered, so "UTF-8" and "utf8" both give "utf-8", and an unknown
    // label gives "".
    for (char c : label)
        l += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (l == "windows-1251" || l == "cp1251" || l == "win-1251" || l == "x-cp1251")
        return "windows-1251";
    if (l == "utf-8" || l == "utf8") return "utf-8";
    // Plain "utf-16" and "ucs-2" are read as little-endian.
    if (l == "utf-16" || l == "utf-16le" || l == "ucs-2") return "utf-16le";
    if (l == "utf-16be") return "utf-16be";
    if (l == "cp866" || l == "ibm866" || l == "866") return "cp866";
    if (l == "koi8-r" || l == "koi8r") return "koi8-r";
    return {};
}

std::string toUtf8(std::string_view bytes, std::string_view encoding) {
    if (encoding == "utf-8") {
        if (!text::isValidUtf8(bytes)) invalid(encoding);
        return std::string(bytes);
    }
    if (encoding == "windows-1251") {
        // 0x98 is the one byte the code page leaves without a character.
        if (bytes.find('\x98') != std::string_view::npos) invalid(encoding);
        return text::cp1251ToUtf8(bytes);
    }
    if (encoding == "cp866") return singleByteToUtf8(bytes, kCp866);
    if (encoding == "koi8-r") return singleByteToUtf8(bytes, kKoi8r);
    if (encoding == "utf-16le") return utf16ToUtf8(bytes, false, encoding);
    if (encoding == "utf-16be") return utf16ToUtf8(bytes, true, encoding);
    // A non-canonical name trips the assert in debug builds and throws EncodingFailure otherwise.
    assert(false && "toUtf8 takes canonical names only");
    invalid(encoding);
}

std::string cp866ToUtf8(std::string_view bytes) {
    return singleByteToUtf8(bytes, kCp866);
}

bool utf8ToCp866(std::string_view utf8, std::string& out) {
    // out is cleared first, and it may hold a partial conversion when false is returned.
    out.clear();
    if (!text::isValidUtf8(utf8)) return false;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, i);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        size_t k = 0;
        // The table is searched linearly, and the matching index k becomes byte 0x80 + k.
        while (k < kCp866.size() && kCp866[k] != c)
            ++k;
        if (k == kCp866.size()) return false;
        out += static_cast<char>(0x80 + k);
    }
    return true;
}

std::string utf8ToCp1251Lossy(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Invalid UTF-8 is not decoded: ASCII bytes are kept and every other byte becomes one '?', so
    // "a\xFF" gives "a?".
    if (!text::isValidUtf8(utf8)) {
        for (char c : utf8)
            out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        return out;
    }
    for (size_t i = 0; i < utf8.size();) {
        const int b = text::unicodeToCp1251(nextCodePoint(utf8, i));
        // A character with no windows-1251 byte gets a negative result and becomes '?'.
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

}  // namespace zentra::updates
