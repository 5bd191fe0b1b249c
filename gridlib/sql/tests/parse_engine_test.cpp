// The tokenizer: kinds and texts, blanks and line breaks kept with each token, literals and
// comments as units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse_engine.h"

using namespace zentra::sql;

namespace {
// One token as the engine reports it: its kind, its text, the blanks before it and whether a line
// break came before it.
struct Tok {
    int kind;
    std::string text;
    std::string blanks;
    bool lineBreak;
};
// The engine exposes only the current token, so each token's fields are copied before Advance
// moves on; the loop stops at kEnd, which is not collected.
std::vector<Tok> tokens(const std::string& s) {
    std::vector<Tok> r;
    TParseEngine e(s);
    for (; e.Kind() != kEnd; e.Advance())
        r.push_back({e.Kind(), e.CurrentText(), e.Blanks(), e.LineBreakBefore()});
    return r;
}
}  // namespace

TEST(ParseEngine, KindsAndTexts) {
    // One of each literal kind: a d suffix makes 2d a float and $ marks an integer. A run of #
    // codes followed by a quoted literal joins into one kString token, with quotes dropped and the
    // doubled quote undone. A plain quoted string keeps its quotes, a double-quoted name is a
    // symbol with its quotes, and ':' stays a token of its own before the parameter name.
    auto t = tokens("SELECT A_1, 12, 1.5, 2d, $1F, #65#66'c''d', 'x y', \"a b\", :P, Имя");
    std::vector<std::pair<int, std::string>> want = {
        {kSymbol, "SELECT"}, {kSymbol, "A_1"},   {',', ","},     {kInteger, "12"},
        {',', ","},          {kFloat, "1.5"},    {',', ","},     {kFloat, "2d"},
        {',', ","},          {kInteger, "$1F"},  {',', ","},     {kString, "ABc'd"},
        {',', ","},          {kString, "'x y'"}, {',', ","},     {kSymbol, "\"a b\""},
        {',', ","},          {':', ":"},         {kSymbol, "P"}, {',', ","},
        {kSymbol, "Имя"}};
    ASSERT_EQ(t.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(t[i].kind, want[i].first) << i;
        EXPECT_EQ(t[i].text, want[i].second) << i;
    }
    // CurrentNumber gives the integer's value, read after $ as the expected 31 shows; a lone #1080
    // yields a kWString token rather than kString.
    TParseEngine h("$1F 42 #1080");
    EXPECT_EQ(h.CurrentNumber(), 31);
    h.Advance();
    EXPECT_EQ(h.CurrentNumber(), 42);
    h.Advance();
    EXPECT_EQ(h.Kind(), kWString);
    EXPECT_EQ(h.CurrentText(), "и");
}

// A blank stays a blank, a tab or a lone CR becomes one (words never glue), CR LF is a line
// break only, comments vanish.
TEST(ParseEngine, BlanksLineBreaksAndComments) {
    // Seven tokens A to G: the tab and the lone CR each leave one blank, and CR LF leaves no blank
    // but sets the line break. The -- comment runs to the LF, so F follows a break, and the block
    // comment leaves a single blank before G.
    auto t = tokens("A  B\tC\rD\r\nE -- note, FROM\nF/* , */G");
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[1].blanks, "  ");
    EXPECT_EQ(t[2].blanks, " ");
    EXPECT_EQ(t[3].blanks, " ");
    EXPECT_EQ(t[4].blanks, "");
    EXPECT_TRUE(t[4].lineBreak);
    EXPECT_EQ(t[5].text, "F");
    EXPECT_TRUE(t[5].lineBreak);
    EXPECT_EQ(t[6].text, "G");
    EXPECT_EQ(t[6].blanks, " ");
}

TEST(ParseEngine, KeywordsAndLines) {
    // Keyword checks ignore case but never match a string literal; TokenLine is 1-based and counts
    // LF breaks.
    TParseEngine e("select\n'FROM'\nFrom");
    EXPECT_TRUE(e.IsKeyword("SELECT"));
    e.Advance();
    EXPECT_FALSE(e.IsKeyword("FROM"));
    EXPECT_EQ(e.TokenLine(), 2);
    e.Advance();
    EXPECT_TRUE(e.IsKeyword("FROM"));
    EXPECT_EQ(e.TokenLine(), 3);
    // Advancing past the end keeps returning kEnd rather than failing.
    EXPECT_EQ(e.Advance(), kEnd);
    EXPECT_EQ(e.Advance(), kEnd);
}

TEST(ParseEngine, BrokenLiteralsAreErrors) {
    for (const char* s : {"A = 'open", "\"open", "#65'x", "#", "#99999999999"}) {
        try {
            TParseEngine e(s);
            while (e.Advance() != kEnd) {
            }
            // Reached only when no ParseError was thrown.
            ADD_FAILURE() << s;
        } catch (const ParseError& err) {
            EXPECT_EQ(std::string(err.what()).rfind("Не верная строка!\r\nСтрока: 1", 0), 0u)
                << err.what();
        }
    }
}
