#include "parse_engine.h"

#include <cassert>
#include <charconv>

#include "text/cp1251.h"

namespace zentra::sql {

namespace {
// Letters, "_" and every byte above 0x7F (UTF-8 and cp1251 letters alike) start a symbol.
bool isSymbolStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// "$" continues a symbol as Firebird names use it (RDB$RELATIONS).
bool isSymbolChar(unsigned char c) {
    return isSymbolStart(c) || isDigit(c) || c == '$';
}
bool isHex(unsigned char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Appends one code point as UTF-8; codes below 256 are cp1251 bytes.
void appendCode(std::string& out, unsigned long code) {
    char32_t cp = code < 256 ? text::cp1251ToUnicode(static_cast<unsigned char>(code))
                             : static_cast<char32_t>(code);
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
}  // namespace

// Upper-cases ASCII letters only.
std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Cuts blanks and control characters from both ends.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

// Positions on the first token of the text.
TParseEngine::TParseEngine(std::string_view text) : src_(text) {
    Advance();
}

// Raises a tokenizer error with the line it happened on.
void TParseEngine::fail(const char* message) const {
    throw ParseError(std::string(message) + "\r\nСтрока: " + std::to_string(line_));
}

// Skips blanks, line breaks, control characters and comments, remembering what stood there:
// a blank, tab or lone CR is one blank (so words never glue), LF is a line break.
void TParseEngine::skipBlanks() {
    while (pos_ < src_.size()) {
        unsigned char c = static_cast<unsigned char>(src_[pos_]);
        if (c == '\n') {
            ++line_;
            lineBreak_ = true;
            ++pos_;
        } else if (c == '\r') {
            if (pos_ + 1 >= src_.size() || src_[pos_ + 1] != '\n') blanks_ += ' ';
            ++pos_;
        } else if (c < '!') {
            blanks_ += ' ';
            ++pos_;
        } else if (c == '-' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '-') {
            while (pos_ < src_.size() && src_[pos_] != '\n')
                ++pos_;
        } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
            pos_ += 2;
            while (pos_ < src_.size() &&
                   !(src_[pos_] == '*' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/')) {
                if (src_[pos_] == '\n') ++line_;
                ++pos_;
            }
            pos_ = pos_ < src_.size() ? pos_ + 2 : pos_;
            blanks_ += ' ';
        } else {
            break;
        }
    }
}

// Reads the next token; the end of the text gives kEnd again and again.
int TParseEngine::Advance() {
    blanks_.clear();
    lineBreak_ = false;
    floatSuffix_ = 0;
    decoded_.clear();
    skipBlanks();
    tokenLine_ = line_;
    start_ = pos_;
    if (pos_ >= src_.size()) {
        kind_ = kEnd;
        end_ = pos_;
        return kind_;
    }
    unsigned char c = static_cast<unsigned char>(src_[pos_]);
    if (isSymbolStart(c)) {
        readSymbol();
    } else if (isDigit(c)) {
        readNumber();
    } else if (c == '$' && pos_ + 1 < src_.size() && isHex(src_[pos_ + 1])) {
        readHex();
    } else if (c == '#') {
        readCharString();
    } else if (c == '\'') {
        readQuoted('\'', kString);
    } else if (c == '"') {
        readQuoted('"', kSymbol);
    } else {
        ++pos_;
        kind_ = c;
    }
    end_ = pos_;
    assert(end_ > start_);
    return kind_;
}

void TParseEngine::readSymbol() {
    while (pos_ < src_.size() && isSymbolChar(src_[pos_]))
        ++pos_;
    kind_ = kSymbol;
}

// Digits, optionally "." and more digits, an exponent, and a C/D/S suffix.
void TParseEngine::readNumber() {
    kind_ = kInteger;
    while (pos_ < src_.size() && isDigit(src_[pos_]))
        ++pos_;
    if (pos_ < src_.size() && src_[pos_] == '.') {
        kind_ = kFloat;
        ++pos_;
        while (pos_ < src_.size() && isDigit(src_[pos_]))
            ++pos_;
    }
    if (pos_ + 1 < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
        std::size_t p = pos_ + 1;
        if (p < src_.size() && (src_[p] == '+' || src_[p] == '-')) ++p;
        if (p < src_.size() && isDigit(src_[p])) {
            kind_ = kFloat;
            pos_ = p;
            while (pos_ < src_.size() && isDigit(src_[pos_]))
                ++pos_;
        }
    }
    if (pos_ < src_.size()) {
        char s = src_[pos_];
        bool suffix = s == 'c' || s == 'C' || s == 'd' || s == 'D' || s == 's' || s == 'S';
        if (suffix && (pos_ + 1 >= src_.size() || !isSymbolChar(src_[pos_ + 1]))) {
            floatSuffix_ = s;
            kind_ = kFloat;
            ++pos_;
        }
    }
}

void TParseEngine::readHex() {
    ++pos_;
    while (pos_ < src_.size() && isHex(src_[pos_]))
        ++pos_;
    kind_ = kInteger;
}

// "#" codes and quoted parts written right after each other, decoded into decoded_.
void TParseEngine::readCharString() {
    kind_ = kString;
    while (pos_ < src_.size() && (src_[pos_] == '#' || src_[pos_] == '\'')) {
        if (src_[pos_] == '#') {
            ++pos_;
            unsigned long code = 0;
            std::size_t digits = 0;
            while (pos_ < src_.size() && isDigit(src_[pos_])) {
                if (code < 0x110000) code = code * 10 + (src_[pos_] - '0');
                ++pos_;
                ++digits;
            }
            if (digits == 0 || code >= 0x110000) fail("Не верная строка!");
            if (code >= 256) kind_ = kWString;
            appendCode(decoded_, code);
        } else {
            ++pos_;
            for (;;) {
                if (pos_ >= src_.size()) fail("Не верная строка!");
                char ch = src_[pos_++];
                if (ch == '\n') ++line_;
                if (ch == '\'') {
                    if (pos_ < src_.size() && src_[pos_] == '\'') {
                        decoded_ += '\'';
                        ++pos_;
                        continue;
                    }
                    break;
                }
                decoded_ += ch;
            }
        }
    }
}

// A quoted literal or identifier, the doubled quote standing for itself; kept verbatim.
void TParseEngine::readQuoted(char quote, int kind) {
    ++pos_;
    for (;;) {
        if (pos_ >= src_.size()) fail("Не верная строка!");
        char ch = src_[pos_++];
        if (ch == '\n') ++line_;
        if (ch == quote) {
            if (pos_ < src_.size() && src_[pos_] == quote) {
                ++pos_;
                continue;
            }
            break;
        }
    }
    kind_ = kind;
}

// Source text, or the decoded characters of a "#" string.
std::string TParseEngine::CurrentText() const {
    if ((kind_ == kString || kind_ == kWString) && start_ < src_.size() && src_[start_] == '#')
        return decoded_;
    return std::string(SourceText());
}

long long TParseEngine::CurrentNumber() const {
    if (kind_ != kInteger) return 0;
    std::string_view t = SourceText();
    long long v = 0;
    if (!t.empty() && t[0] == '$') {
        if (std::from_chars(t.data() + 1, t.data() + t.size(), v, 16).ec != std::errc()) return 0;
    } else if (std::from_chars(t.data(), t.data() + t.size(), v).ec != std::errc()) {
        return 0;
    }
    return v;
}

bool TParseEngine::IsKeyword(std::string_view word) const {
    if (kind_ != kSymbol) return false;
    std::string_view t = SourceText();
    if (t.size() != word.size()) return false;
    return UpperAscii(t) == UpperAscii(word);
}

}  // namespace zentra::sql
