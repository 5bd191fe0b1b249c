// Recursive-descent reader of form text. Each recursion step first checks the depth limit, so a
// text that nests without end is refused long before the stack could run out.
#include "form_text.h"

#include <cassert>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "text/cp1251.h"

namespace kelvo::forms {

// The stored message already carries the line and column prefix; line_ and column_ keep the
// numbers for callers that need them separately.
FormTextError::FormTextError(const std::string& message, int line, int column)
    : std::runtime_error("Ошибка в тексте формы (строка " + std::to_string(line) + ", позиция " +
                         std::to_string(column) + "): " + message),
      line_(line),
      column_(column) {}

// Letter case is ignored, and the loop keeps overwriting, so when a property is written twice the
// last one wins. Returns nullptr when the property is absent.
const FormValue* FormObject::find(std::string_view wanted) const {
    const FormValue* found = nullptr;
    for (const auto& p : properties)
        if (zentra::text::equalsNoCase(p.name, wanted)) found = &p.value;
    return found;
}

namespace {

enum class Tok { End, Ident, Integer, Float, String, Binary, Symbol };

// integer is meaningful only for Integer tokens and number only for Float tokens. line and column
// are one-based and mark the token's first byte.
struct Token {
    Tok kind = Tok::End;
    std::string text;  // Ident, String (UTF-8), Binary (bytes), Symbol (one character)
    long long integer = 0;
    double number = 0;
    int line = 1;
    int column = 1;
};

// Only ASCII letters and "_": a cp1251 letter above 127 is not a letter here and lexes as a
// one-byte Symbol.
bool isLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// Returns -1 for a non-hex byte, which callers use as their stop or error test.
int hexValue(unsigned char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Holds a view of the source and a reference to the limits, so both must outlive the lexer.
class Lexer {
  public:
    Lexer(std::string_view src, const FormLimits& limits) : src_(src), limits_(limits) {}

    // The next token; strings joined by "#nnn" pieces come as one token.
    Token next() {
        // At end of input it returns a Tok::End token that still carries the position. "$" starts
        // a hex number, a quote or "#" starts a string, "{" starts binary data, and any other byte
        // becomes a one-character Symbol.
        skipBlanks();
        Token t;
        t.line = line_;
        t.column = column();
        if (pos_ >= src_.size()) return t;
        const unsigned char c = src_[pos_];
        if (isLetter(c)) {
            t.kind = Tok::Ident;
            while (pos_ < src_.size() && (isLetter(src_[pos_]) || isDigit(src_[pos_])))
                t.text += src_[pos_++];
        } else if (isDigit(c) || c == '$') {
            readNumber(t);
        } else if (c == '\'' || c == '#') {
            readString(t);
        } else if (c == '{') {
            readBinary(t);
        } else {
            t.kind = Tok::Symbol;
            t.text = std::string(1, static_cast<char>(c));
            ++pos_;
        }
        return t;
    }

    [[noreturn]] void fail(const std::string& message, int line, int col) const {
        throw FormTextError(message, line, col);
    }

  private:
    // Counted in bytes from the start of the current line, so a multi-byte character advances the
    // column by more than one.
    int column() const { return static_cast<int>(pos_ - lineStart_) + 1; }

    // Called after pos_ has passed the "\n", so lineStart_ points at the first byte of the new
    // line.
    void newLine() {
        ++line_;
        lineStart_ = pos_;
    }

    // No comment syntax is skipped. "\r" counts as a blank, so CRLF breaks advance the line count
    // once.
    void skipBlanks() {
        while (pos_ < src_.size()) {
            const unsigned char c = src_[pos_];
            if (c == '\n') {
                ++pos_;
                newLine();
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    void readNumber(Token& t) {
        const int line = line_, col = column();
        // At most 16 hex digits are accepted, exactly what fits in 64 bits.
        if (src_[pos_] == '$') {
            ++pos_;
            unsigned long long v = 0;
            size_t digits = 0;
            while (pos_ < src_.size() && hexValue(src_[pos_]) >= 0) {
                if (++digits > 16) fail("слишком длинное шестнадцатеричное число", line, col);
                v = v * 16 + static_cast<unsigned>(hexValue(src_[pos_++]));
            }
            if (digits == 0) fail("ожидаются шестнадцатеричные цифры после \"$\"", line, col);
            t.kind = Tok::Integer;
            t.integer = static_cast<long long>(v);
            return;
        }
        const size_t start = pos_;
        bool isFloat = false;
        while (pos_ < src_.size() && isDigit(src_[pos_]))
            ++pos_;
        // A "." counts only when a digit follows, so in "1." the number ends and "." is left to be
        // read as a symbol.
        if (pos_ + 1 < src_.size() && src_[pos_] == '.' && isDigit(src_[pos_ + 1])) {
            isFloat = true;
            ++pos_;
            while (pos_ < src_.size() && isDigit(src_[pos_]))
                ++pos_;
        }
        // The exponent is taken only when digits follow the optional sign. Otherwise the "e" stays
        // unread and the check below refuses "12e" as a bad number.
        if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
            size_t p = pos_ + 1;
            if (p < src_.size() && (src_[p] == '+' || src_[p] == '-')) ++p;
            if (p < src_.size() && isDigit(src_[p])) {
                isFloat = true;
                pos_ = p;
                while (pos_ < src_.size() && isDigit(src_[pos_]))
                    ++pos_;
            }
        }
        const std::string_view digits = src_.substr(start, pos_ - start);
        // Limits the span of digits, fraction and exponent, which is later copied and converted.
        if (digits.size() > 400) fail("слишком длинное число", line, col);
        // Single, currency and date values carry a one-letter type suffix.
        if (pos_ < src_.size() && (src_[pos_] == 's' || src_[pos_] == 'c' || src_[pos_] == 'd' ||
                                   src_[pos_] == 'S' || src_[pos_] == 'C' || src_[pos_] == 'D')) {
            isFloat = true;
            ++pos_;
        }
        // A number glued to a letter or digit is refused, as in "12abc" or "1sx".
        if (pos_ < src_.size() && (isLetter(src_[pos_]) || isDigit(src_[pos_])))
            fail("неверное число", line, col);
        if (isFloat) {
            t.kind = Tok::Float;
            const std::string copy(digits);
            char* end = nullptr;
            t.number = std::strtod(copy.c_str(), &end);
            return;
        }
        t.kind = Tok::Integer;
        // from_chars fails on whole numbers beyond long long, such as twenty nines. Those go
        // through strtod and come out as Float.
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), t.integer);
        if (r.ec != std::errc()) {
            // Too large for a whole number: kept as a floating-point value.
            t.kind = Tok::Float;
            t.number = std::strtod(std::string(digits).c_str(), nullptr);
        }
    }

    // 'quoted' pieces (cp1251, '' for a quote) and #nnn code points, side by side.
    void readString(Token& t) {
        t.kind = Tok::String;
        const int line = line_, col = column();
        while (pos_ < src_.size() && (src_[pos_] == '\'' || src_[pos_] == '#')) {
            if (src_[pos_] == '#') {
                ++pos_;
                unsigned long code = 0;
                size_t digits = 0;
                // "#$" takes hex and "#" takes decimal, each stopping at 9 digits. Code 0, values
                // past 0x10FFFF and surrogate halves are refused before the code is encoded as
                // UTF-8.
                if (pos_ < src_.size() && src_[pos_] == '$') {
                    ++pos_;
                    while (pos_ < src_.size() && hexValue(src_[pos_]) >= 0 && digits < 9) {
                        code = code * 16 + static_cast<unsigned>(hexValue(src_[pos_++]));
                        ++digits;
                    }
                } else {
                    while (pos_ < src_.size() && isDigit(src_[pos_]) && digits < 9) {
                        code = code * 10 + static_cast<unsigned>(src_[pos_++] - '0');
                        ++digits;
                    }
                }
                // These two errors point at the current position, just after the code; the
                // unclosed-quote error points at the start of the token.
                if (digits == 0) fail("ожидается код символа после \"#\"", line_, column());
                if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    fail("недопустимый код символа #" + std::to_string(code), line_, column());
                zentra::text::appendUtf8(t.text, static_cast<char32_t>(code));
            } else {
                ++pos_;
                for (;;) {
                    if (pos_ >= src_.size() || src_[pos_] == '\n' || src_[pos_] == '\r')
                        fail("строка не закрыта кавычкой", line, col);
                    const unsigned char c = src_[pos_++];
                    if (c == '\'') {
                        if (pos_ < src_.size() && src_[pos_] == '\'') {
                            ++pos_;
                            t.text += '\'';
                            continue;
                        }
                        break;
                    }
                    zentra::text::appendUtf8(t.text, zentra::text::cp1251ToUnicode(c));
                    // Checking after each character stops a huge literal as soon as it passes
                    // maxLiteral, not after reading it all.
                    checkLiteral(t.text, line, col);
                }
            }
            checkLiteral(t.text, line, col);
        }
    }

    // {hex digits}, blanks and line breaks allowed between them.
    void readBinary(Token& t) {
        t.kind = Tok::Binary;
        const int line = line_, col = column();
        ++pos_;
        int half = -1;
        for (;;) {
            if (pos_ >= src_.size()) fail("двоичные данные не закрыты \"}\"", line, col);
            const unsigned char c = src_[pos_++];
            if (c == '}') break;
            if (c == '\n') {
                newLine();
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r') continue;
            const int v = hexValue(c);
            // pos_ has already passed the bad byte, hence column() - 1.
            if (v < 0) fail("неверный символ в двоичных данных", line_, column() - 1);
            if (half < 0) {
                half = v;
            } else {
                t.text += static_cast<char>(half * 16 + v);
                half = -1;
                checkLiteral(t.text, line, col);
            }
        }
        if (half >= 0) fail("нечётное число шестнадцатеричных цифр", line, col);
    }

    // Measures the text in bytes, which for strings means its UTF-8 form.
    void checkLiteral(const std::string& text, int line, int col) const {
        if (text.size() > limits_.maxLiteral)
            fail(
                "слишком длинное значение (больше " + std::to_string(limits_.maxLiteral) + " байт)",
                line, col);
    }

    std::string_view src_;
    const FormLimits& limits_;
    size_t pos_ = 0;
    size_t lineStart_ = 0;
    int line_ = 1;
};

// Reads one token ahead: tok_ is always the current, not yet consumed token, and the constructor
// primes it.
class Parser {
  public:
    Parser(std::string_view src, const FormLimits& limits) : lex_(src, limits), limits_(limits) {
        advance();
    }

    // The whole text: one object block and nothing after it.
    FormObject parseRoot() {
        FormObject root = parseObject(1);
        if (tok_.kind != Tok::End) fail("после завершающего \"end\" есть лишний текст");
        return root;
    }

  private:
    void advance() { tok_ = lex_.next(); }

    // Errors point at the current token's position.
    [[noreturn]] void fail(const std::string& message) const {
        lex_.fail(message, tok_.line, tok_.column);
    }

    bool isWord(std::string_view w) const {
        return tok_.kind == Tok::Ident && zentra::text::equalsNoCase(tok_.text, w);
    }
    // Symbol tokens always hold exactly one character, so reading [0] is in range.
    bool isSymbol(char c) const { return tok_.kind == Tok::Symbol && tok_.text[0] == c; }

    void expectSymbol(char c) {
        if (!isSymbol(c)) fail(std::string("ожидается \"") + c + "\"");
        advance();
    }

    std::string expectIdent(const char* what) {
        if (tok_.kind != Tok::Ident) fail(std::string("ожидается ") + what);
        std::string s = tok_.text;
        advance();
        return s;
    }

    // The root is depth 1, a child object adds 1, a property value adds 1 to its object's depth,
    // and each list or collection level adds 1 more. With maxDepth 3, the property of a child sits
    // at 3, and a list inside it at 4 is refused.
    void enter(int depth) const {
        if (depth > limits_.maxDepth)
            fail("слишком глубокая вложенность (больше " + std::to_string(limits_.maxDepth) +
                 " уровней)");
    }

    // items_ counts across the whole text, not per list, so many small lists share one budget.
    void countItem() {
        if (++items_ > limits_.maxItems) fail("слишком много элементов в списках");
    }

    bool atObjectStart() const {
        return isWord("object") || isWord("inherited") || isWord("inline");
    }

    // Reads "object Name: TClass" or "object TClass" (unnamed); "inherited" and "inline" take the
    // same form. objects_ counts every object in the text against maxObjects.
    FormObject parseObject(int depth) {
        enter(depth);
        if (!atObjectStart()) fail("ожидается \"object\"");
        if (++objects_ > limits_.maxObjects) fail("слишком много компонентов");
        FormObject obj;
        obj.kind = isWord("object")      ? FormObject::Kind::Object
                   : isWord("inherited") ? FormObject::Kind::Inherited
                                         : FormObject::Kind::Inline;
        obj.line = tok_.line;
        advance();
        std::string first = expectIdent("имя или класс компонента");
        if (isSymbol(':')) {
            advance();
            obj.name = std::move(first);
            obj.className = expectIdent("класс компонента");
        } else {
            obj.className = std::move(first);
        }
        if (isSymbol('[')) {  // the position of an inherited child: read and ignored
            advance();
            if (tok_.kind != Tok::Integer) fail("ожидается номер");
            advance();
            expectSymbol(']');
        }
        // Properties and child objects may come in any order and interleave; each is kept in its
        // own vector in text order.
        for (;;) {
            if (isWord("end")) {
                advance();
                return obj;
            }
            if (tok_.kind == Tok::End) fail("нет \"end\" у компонента " + describe(obj));
            if (atObjectStart()) {
                obj.children.push_back(parseObject(depth + 1));
            } else {
                obj.properties.push_back(parseProperty(depth));
            }
        }
    }

    static std::string describe(const FormObject& o) {
        return o.name.empty() ? o.className : o.name + ": " + o.className;
    }

    // A dotted name such as Font.Name is joined into one name string.
    FormProperty parseProperty(int depth) {
        FormProperty p;
        p.line = tok_.line;
        p.name = expectIdent("имя свойства");
        while (isSymbol('.')) {
            advance();
            p.name += '.';
            p.name += expectIdent("имя свойства после \".\"");
        }
        expectSymbol('=');
        p.value = parseValue(depth + 1);
        return p;
    }

    // "end" is checked before the identifier case, so "Caption = end" is refused rather than read
    // as an identifier value.
    FormValue parseValue(int depth) {
        enter(depth);
        if (isWord("end")) fail("ожидается значение свойства");
        FormValue v;
        if (tok_.kind == Tok::String) {
            v.kind = ValueKind::String;
            v.text = tok_.text;
            advance();
            // Each piece was already limited by the lexer; this check bounds the joined text.
            while (isSymbol('+')) {  // a long string split over lines
                advance();
                if (tok_.kind != Tok::String) fail("ожидается строка после \"+\"");
                v.text += tok_.text;
                if (v.text.size() > limits_.maxLiteral) fail("слишком длинная строка");
                advance();
            }
            return v;
        }
        // A sign is allowed only before a number. The smallest long long is refused because
        // negating it has no representable result.
        if (isSymbol('-') || isSymbol('+')) {
            const bool negative = isSymbol('-');
            advance();
            if (tok_.kind == Tok::Integer) {
                if (tok_.integer == std::numeric_limits<long long>::min())
                    fail("число вне пределов");
                v.kind = ValueKind::Integer;
                v.integer = negative ? -tok_.integer : tok_.integer;
            } else if (tok_.kind == Tok::Float) {
                v.kind = ValueKind::Float;
                v.number = negative ? -tok_.number : tok_.number;
            } else {
                fail("ожидается число после знака");
            }
            advance();
            return v;
        }
        switch (tok_.kind) {
            case Tok::Integer:
                v.kind = ValueKind::Integer;
                v.integer = tok_.integer;
                advance();
                return v;
            case Tok::Float:
                v.kind = ValueKind::Float;
                v.number = tok_.number;
                advance();
                return v;
            case Tok::Binary:
                v.kind = ValueKind::Binary;
                v.text = std::move(tok_.text);
                advance();
                return v;
            case Tok::Ident:
                v.kind = ValueKind::Identifier;
                v.text = tok_.text;
                advance();
                while (isSymbol('.')) {  // a reference to another component: Form1.Edit1
                    advance();
                    v.text += '.';
                    v.text += expectIdent("имя после \".\"");
                }
                return v;
            default:
                break;
        }
        if (isSymbol('[')) return parseSet();
        if (isSymbol('(')) return parseList(depth);
        if (isSymbol('<')) return parseCollection(depth);
        fail("ожидается значение свойства");
    }

    // Elements are identifiers or integers, both kept as text. "[]" is empty, and "[a,]" is
    // refused because a comma must be followed by an element. Sets hold no nested values, so no
    // depth is taken.
    FormValue parseSet() {
        FormValue v;
        v.kind = ValueKind::Set;
        advance();
        if (isSymbol(']')) {
            advance();
            return v;
        }
        for (;;) {
            if (tok_.kind == Tok::Ident) {
                v.names.push_back(tok_.text);
            } else if (tok_.kind == Tok::Integer) {
                v.names.push_back(std::to_string(tok_.integer));
            } else {
                fail("ожидается элемент множества");
            }
            countItem();
            advance();
            if (isSymbol(']')) {
                advance();
                return v;
            }
            expectSymbol(',');
        }
    }

    // Items are separated only by blanks, with no commas, and each counts against maxItems.
    FormValue parseList(int depth) {
        FormValue v;
        v.kind = ValueKind::List;
        advance();
        while (!isSymbol(')')) {
            if (tok_.kind == Tok::End) fail("список не закрыт \")\"");
            countItem();
            v.items.push_back(parseValue(depth + 1));
        }
        advance();
        return v;
    }

    // Reads "<item ... end item ... end>". An optional "[n]" after item is read and ignored. Each
    // entry's properties sit one level deeper than the collection.
    FormValue parseCollection(int depth) {
        FormValue v;
        v.kind = ValueKind::Collection;
        advance();
        while (!isSymbol('>')) {
            if (!isWord("item")) fail("ожидается \"item\" или \">\"");
            advance();
            if (isSymbol('[')) {
                advance();
                if (tok_.kind != Tok::Integer) fail("ожидается номер элемента");
                advance();
                expectSymbol(']');
            }
            countItem();
            std::vector<FormProperty> entry;
            while (!isWord("end")) {
                if (tok_.kind == Tok::End) fail("нет \"end\" у элемента коллекции");
                entry.push_back(parseProperty(depth + 1));
            }
            advance();
            v.entries.push_back(std::move(entry));
        }
        advance();
        return v;
    }

    Lexer lex_;
    const FormLimits& limits_;
    Token tok_;
    // Totals for the whole text, checked against maxObjects and maxItems.
    size_t objects_ = 0;
    size_t items_ = 0;
};

}  // namespace

FormObject parseFormText(std::string_view cp1251, const FormLimits& limits) {
    assert(limits.maxDepth > 0);
    if (cp1251.size() > limits.maxSource)
        throw FormTextError("текст формы длиннее " + std::to_string(limits.maxSource) + " байт", 1,
                            1);
    Parser parser(cp1251, limits);
    return parser.parseRoot();
}

}  // namespace kelvo::forms
