// The tokenizer of the select-text parser: symbols, numbers, quoted literals and single
// characters, with the blanks and line breaks that stood before each token so that collected
// text comes back as it was written.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zentra::sql {

// A parse failure; the text already carries the line it happened on.
class ParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Token kinds; single characters are their own code (always above kWString).
enum TokenKind : int {
    kEnd = 0,
    kSymbol = 1,   // identifier or keyword; a "…" quoted identifier too
    kString = 2,   // '…' literal, or a "#" character string
    kInteger = 3,  // decimal or "$" hexadecimal
    kFloat = 4,
    kWString = 5,  // "#" string with a code of 256 or more
};

class TParseEngine {
  public:
    // Reads the first token at once; throws ParseError for a broken literal.
    explicit TParseEngine(std::string_view text);

    // Moves to the next token and returns its kind (kEnd at the end, and stays there).
    int Advance();
    int Kind() const { return kind_; }
    // The token's text: its source text, decoded characters for a "#" string.
    std::string CurrentText() const;
    // The token exactly as written in the source.
    std::string_view SourceText() const { return src_.substr(start_, end_ - start_); }
    // Number value of an integer token (0 when it does not fit or is not a number).
    long long CurrentNumber() const;
    // A symbol token equal to `word`, ASCII letters compared without case.
    bool IsKeyword(std::string_view word) const;
    // True for a single-character token `c`.
    bool IsChar(char c) const { return kind_ == static_cast<unsigned char>(c) && kind_ > kWString; }
    int TokenLine() const { return tokenLine_; }
    bool BlanksBefore() const { return !blanks_.empty(); }
    const std::string& Blanks() const { return blanks_; }
    bool LineBreakBefore() const { return lineBreak_; }
    char FloatSuffix() const { return floatSuffix_; }
    std::size_t TokenStart() const { return start_; }
    std::size_t TokenEnd() const { return end_; }

  private:
    void skipBlanks();
    void readSymbol();
    void readNumber();
    void readHex();
    void readCharString();
    void readQuoted(char quote, int kind);
    [[noreturn]] void fail(const char* message) const;

    std::string_view src_;
    std::size_t pos_ = 0;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    int kind_ = kEnd;
    int line_ = 1;
    int tokenLine_ = 1;
    std::string blanks_;
    bool lineBreak_ = false;
    char floatSuffix_ = 0;
    std::string decoded_;  // characters of a "#" string
};

// ASCII upper case (bytes above 0x7F unchanged); keywords are ASCII.
std::string UpperAscii(std::string_view s);
// Blanks and control characters cut from both ends.
std::string Trim(std::string_view s);

}  // namespace zentra::sql
