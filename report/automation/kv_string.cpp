// Length-prefixed UTF-16 strings, GUID texts, status texts and the layer's memory.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kv_internal.h"
#include "kvauto.h"

namespace {

// The block behind a string: byte length, the units, a zero unit.
uint32_t* Header(KvStr s) {
    // Each KvStr sits 4 bytes into its block. For "ab" the block is 4 + 3*2 = 10 bytes: the byte
    // length 4, the units 'a' and 'b', and a zero unit. Stepping back sizeof(uint32_t) reaches the
    // length, and this is the address that free must get.
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) - sizeof(uint32_t));
}

// Appends one code point as UTF-16.
void AppendUnit(std::u16string& out, char32_t cp) {
    // Splits the 20 bits above the BMP into two surrogates. Example U+1F600: subtracting 0x10000
    // gives 0xF600, so the high unit is 0xD800+0x3D = 0xD83D and the low unit is 0xDC00+0x200 =
    // 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp) {
    // The number of bytes grows with the value. Example U+00E9: 0xE9>>6 = 3 gives 0xC3, and
    // 0xE9&0x3F = 0x29 gives 0xA9.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Length of the well-formed UTF-8 sequence at p (shortest form, no surrogates), or 0.
size_t Utf8Sequence(const unsigned char* p, size_t left, char32_t& cp) {
    // The lead byte picks the length and the payload bits. A continuation byte (0x80 to 0xBF) or
    // 0xF8 and above as a lead returns 0.
    const unsigned char b = p[0];
    size_t n;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off at the end of input counts as stray, so nothing past left is read.
    if (left < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it fails. Encoded
    // surrogates fail, and so do values above U+10FFFF such as F4 90 80 80, which gives 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

namespace kvauto::detail {

// UTF-8 bytes to UTF-16; stray bytes travel as U+DC80..U+DCFF.
std::u16string Utf8ToUtf16(std::string_view bytes) {
    std::u16string out;
    // Each input byte yields at most one unit, since a four-byte sequence yields two, so
    // bytes.size() is enough.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const size_t n = Utf8Sequence(p + i, bytes.size() - i, cp);
        if (n == 0) {
            // ASCII always decodes, so only bytes 0x80 and above can be stray, and their escapes
            // fall in U+DC80 to U+DCFF. For example, a lone 0xFF becomes U+DCFF. Valid input never
            // produces these units, because encoded surrogates are rejected.
            out.push_back(static_cast<char16_t>(0xDC00 + p[i]));
            ++i;
        } else {
            AppendUnit(out, cp);
            i += n;
        }
    }
    return out;
}

// UTF-16 to UTF-8; escaped stray bytes come back as themselves.
std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        // A high surrogate is combined only when a low unit follows it. Otherwise it falls through
        // to the U+FFFD branch.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out.push_back(static_cast<char>(u - 0xDC00));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Any other unpaired surrogate becomes U+FFFD, the three bytes EF BF BD.
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

KvStr NewStr(std::u16string_view units) {
    // The count is narrowed to uint32_t. kv_str_alloc returns null for counts its block cannot
    // describe.
    return kv_str_alloc(units.data(), static_cast<uint32_t>(units.size()));
}

std::u16string_view View(const KvStr s) {
    // A null KvStr reads as empty. The length comes from the header, so zero units inside the text
    // are kept.
    return s ? std::u16string_view(s, kv_str_len(s)) : std::u16string_view();
}

// Fills error information (the strings are the layer's; the caller clears them).
void SetError(KvErrorInfo* err, KvStatus code, std::string_view source, std::string_view text) {
    // Works like FillError: it frees earlier strings before storing the new code and texts.
    if (!err) return;
    kv_errorinfo_clear(err);
    err->code = code;
    err->source = NewStr(Utf8ToUtf16(source));
    err->description = NewStr(Utf8ToUtf16(text));
}

}  // namespace kvauto::detail

using namespace kvauto::detail;

extern "C" {

KvStr kv_str_alloc(const char16_t* units, uint32_t count) {
    // Keeps 4 + (count+1)*2 within uint32_t. Above this bound, null is returned, just as for a
    // failed malloc.
    if (count > (UINT32_MAX - 8) / 2) return nullptr;
    auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + (count + 1) * 2u));
    if (!block) return nullptr;
    // The header stores bytes, not units: a count of 3 stores 6.
    const uint32_t bytes = count * 2u;
    std::memcpy(block, &bytes, sizeof bytes);
    auto* s = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
    // With count 0 the copy is skipped, so units may be null for an empty string. The terminator
    // is always written, so the text is also zero-terminated.
    if (count) std::memcpy(s, units, count * 2u);
    s[count] = 0;
    return s;
}

KvStr kv_str_from_utf8(const char* bytes, size_t length) {
    try {
        // Null bytes give an empty string, not null. Null comes back only when conversion or
        // allocation fails.
        return NewStr(Utf8ToUtf16(std::string_view(bytes ? bytes : "", bytes ? length : 0)));
    } catch (...) {
        return nullptr;
    }
}

void kv_str_free(KvStr s) {
    // Frees the block's start, not s, which lies 4 bytes inside it.
    if (s) std::free(Header(s));
}

uint32_t kv_str_len(const KvStr s) {
    // Byte length halved: a header of 6 means 3 units. Null gives 0.
    return s ? *Header(s) / 2u : 0;
}

// The result is malloc'd and zero-terminated, and is released with kv_mem_free. length excludes
// the terminator, and a null s gives an empty text.
char* kv_str_to_utf8(const KvStr s, size_t* length) {
    try {
        const std::string u8 = Utf16ToUtf8(View(s));
        auto* out = static_cast<char*>(std::malloc(u8.size() + 1));
        if (!out) return nullptr;
        std::memcpy(out, u8.data(), u8.size());
        out[u8.size()] = 0;
        if (length) *length = u8.size();
        return out;
    } catch (...) {
        return nullptr;
    }
}

void kv_mem_free(void* p) {
    std::free(p);
}

void kv_errorinfo_clear(KvErrorInfo* e) {
    // Frees both strings and resets to success, so the same record can be filled or cleared again
    // without a double free.
    if (!e) return;
    kv_str_free(e->source);
    kv_str_free(e->description);
    e->source = nullptr;
    e->description = nullptr;
    e->code = KV_S_OK;
}

const char* kv_status_text(KvStatus status) {
    // Returns fixed texts that the caller must not free.
    switch (status) {
        case KV_S_OK:
            return "success";
        case KV_S_FALSE:
            return "success (false)";
        case KV_E_NOTIMPL:
            return "not available in this build";
        case KV_E_NOINTERFACE:
            return "no such interface";
        case KV_E_POINTER:
            return "null pointer";
        case KV_E_UNEXPECTED:
            return "unexpected failure";
        case KV_E_OUTOFMEMORY:
            return "out of memory";
        case KV_E_INVALIDARG:
            return "invalid argument";
        case KV_E_MEMBERNOTFOUND:
            return "member not found for this kind of call";
        case KV_E_TYPEMISMATCH:
            return "type mismatch";
        case KV_E_UNKNOWNNAME:
            return "unknown name";
        case KV_E_EXCEPTION:
            return "exception (see error information)";
        case KV_E_OVERFLOW:
            return "value out of range";
        case KV_E_BADPARAMCOUNT:
            return "wrong number of arguments";
        case KV_E_CLASSNOTREG:
            return "class not registered";
        case KV_E_CLASSNOAGGREGATION:
            return "class does not support aggregation";
        case KV_E_BUSY:
            return "the object is busy with another call";
        case KV_E_WRONGTHREAD:
            return "wrong thread: the object belongs to another thread";
        case KV_E_LOADFAILED:
            return "the server library could not be loaded";
        case KV_E_REGISTRY:
            return "the class registry could not be read or written";
        default:
            // Unlisted codes are described by their sign: negative means failure.
            return status < 0 ? "failure" : "success";
    }
}

const KvGuid KV_IID_UNKNOWN = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const KvGuid KV_IID_DISPATCH = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const KvGuid KV_IID_CLASSFACTORY = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

void kv_guid_format(const KvGuid* g, char out[39]) {
    // out must hold 39 bytes: 38 characters plus the terminator. Hex digits are upper case, inside
    // braces.
    std::snprintf(out, 39, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g->d1, g->d2,
                  g->d3, g->d4[0], g->d4[1], g->d4[2], g->d4[3], g->d4[4], g->d4[5], g->d4[6],
                  g->d4[7]);
}

int kv_guid_parse(const char* text, KvGuid* g) {
    // Only the exact braced form with 38 characters is accepted.
    if (!text || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}') return 0;
    // Dash positions count from the '{' at 0: 9 = 1+8, then 14, 19 and 24.
    static const int dashes[] = {9, 14, 19, 24};
    unsigned char nibbles[32];
    int n = 0;
    // g is not written until all 32 digits are checked, so a failure leaves g as it was.
    for (int i = 1; i < 37; ++i) {
        const char c = text[i];
        if (i == dashes[0] || i == dashes[1] || i == dashes[2] || i == dashes[3]) {
            if (c != '-') return 0;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return 0;
        nibbles[n++] = static_cast<unsigned char>(v);
    }
    assert(n == 32);
    // take folds count digits, most significant first: "1A" gives 0x1A.
    auto take = [&](int from, int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i)
            v = (v << 4) | nibbles[from + i];
        return v;
    };
    g->d1 = take(0, 8);
    g->d2 = static_cast<uint16_t>(take(8, 4));
    g->d3 = static_cast<uint16_t>(take(12, 4));
    // d4 takes digits 16 to 31, two per byte, in text order across the last two groups.
    for (int i = 0; i < 8; ++i)
        g->d4[i] = static_cast<uint8_t>(take(16 + 2 * i, 2));
    return 1;
}

int kv_guid_equal(const KvGuid* a, const KvGuid* b) {
    // A null on either side compares unequal. Otherwise all bytes of the struct are compared.
    return a && b && std::memcmp(a, b, sizeof(KvGuid)) == 0;
}

}  // extern "C"
