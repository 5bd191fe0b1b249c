// The expression editor's model: reading the function catalogue, template parameters, insertion
// at the caret and the syntax check through the real formula evaluator.
#include <gtest/gtest.h>

#include "document/kelvo_grid.h"
#include "document/view/expression_tools.h"
#include "text/cp1251.h"

using namespace zentra::report;
using zentra::text::cp1251ToUtf8;
using zentra::text::utf8ToCp1251;

namespace {

// The catalogue that ships parses into exactly two categories: "Логические" with IF alone, then a
// second one with SUM before ROUND. The next test depends on this order, because it pairs argument
// lists with functions by position.
TEST(FunctionCatalogue, ShippedCatalogueHasIfSumAndRoundInTheirCategories) {
    const auto cats = ParseFunctionCatalogue(BuiltinFunctionCatalogue());
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(cats[0].Name, "Логические");
    ASSERT_EQ(cats[0].Functions.size(), 1u);
    EXPECT_EQ(cats[0].Functions[0].Name, "IF");
    ASSERT_EQ(cats[1].Functions.size(), 2u);
    EXPECT_EQ(cats[1].Functions[0].Name, "SUM");
    EXPECT_EQ(cats[1].Functions[1].Name, "ROUND");
    for (const auto& c : cats)
        for (const auto& f : c.Functions)
            EXPECT_FALSE(f.Description.empty()) << f.Name;
}

// Every shipped template, filled in with sound arguments, passes the evaluator.
TEST(FunctionCatalogue, FilledTemplatesPassTheSyntaxCheck) {
    // GetCell takes (column, row), so these set B1 and B2, the cells the argument lists below
    // refer to.
    TKelvoGrid g;
    g.GetCell(1, 0).SetText("2,5");
    g.GetCell(1, 1).SetText("4");
    // One argument list per function, in catalogue order: IF, SUM, ROUND. Each list must hold as
    // many entries as its template has parameters, which the ASSERT checks first.
    const std::vector<std::vector<std::string>> args = {
        {"B1>0", "1", "2"}, {"B1", "B2"}, {"B1", "1", "rsMid"}};
    size_t i = 0;
    for (const auto& c : ParseFunctionCatalogue(BuiltinFunctionCatalogue()))
        for (const auto& f : c.Functions) {
            ASSERT_EQ(TemplateParameters(f.Text).size(), args[i].size()) << f.Text;
            // i++ moves on to the next function's list. The leading "=" makes the filled template
            // a formula, which is turned into cp1251 for the evaluator.
            const std::string formula = "=" + FillTemplate(f.Text, args[i++]);
            EXPECT_EQ(CheckFormulaSyntax(g, utf8ToCp1251(formula)), std::nullopt) << formula;
        }
    // Proves the catalogue held exactly as many functions as there are argument lists.
    EXPECT_EQ(i, args.size());
}

// Section names match regardless of case, so "[ТЕКСТЫ]" holds the functions of category "Тексты".
// The line with no "$" is skipped. "Один$ONE$" keeps an empty description. "Пустая" has no
// section, but it stays as a category with no functions. Text with no category section, or empty
// text, gives no categories.
TEST(FunctionCatalogue, SectionsAreFoundCaseBlindAndBadLinesArePassedOver) {
    const auto cats = ParseFunctionCatalogue(
        "[категории]\r\nТексты\r\nПустая\r\n\r\n[ТЕКСТЫ]\r\nбез знаков доллара\r\n"
        "Длина$LEN(<текст>)$Длина текста\r\nОдин$ONE$\r\n");
    ASSERT_EQ(cats.size(), 2u);
    ASSERT_EQ(cats[0].Functions.size(), 2u);
    EXPECT_EQ(cats[0].Functions[0].Text, "LEN(<текст>)");
    EXPECT_EQ(cats[0].Functions[0].Description, "Длина текста");
    EXPECT_EQ(cats[0].Functions[1].Description, "");
    EXPECT_TRUE(cats[1].Functions.empty());
    EXPECT_TRUE(ParseFunctionCatalogue("").empty());
    EXPECT_TRUE(ParseFunctionCatalogue("[ДРУГОЕ]\nx$y$z\n").empty());
}

// A parameter is the text between "<" and ">" and may hold blanks. The "<>" operator is not taken
// as a parameter. FillTemplate fills the parameters in order, leaves a parameter empty when it
// runs out of arguments, and ignores surplus arguments.
TEST(FunctionTemplates, ParametersAreTheNamesInAngleBracketsButNotOperators) {
    EXPECT_EQ(TemplateParameters("if (<a>;<b c>;<d>) "),
              (std::vector<std::string>{"a", "b c", "d"}));
    EXPECT_EQ(TemplateParameters("if (x<>y;<b>)"), (std::vector<std::string>{"b"}));
    EXPECT_EQ(FillTemplate("if (<a>;<b>;<c>) ", {"B1>0", "1"}), "if (B1>0;1;) ");
    EXPECT_EQ(FillTemplate("if (x<>y;<b>)", {"2"}), "if (x<>y;2)");
    EXPECT_EQ(FillTemplate("no parameters", {"x"}), "no parameters");
}

// The caret counts UTF-16 units and ends after the inserted text. For "=B1" with the caret at 3,
// inserting "+1" adds a blank first: "=B1 +1", caret 3+1+2=6. In "=AB" with the caret at 2, " + "
// still gets a blank in front, because "A" is no blank: "=A  + B", caret 2+1+3=6.
TEST(FunctionTemplates, InsertionPutsABlankInFrontUnlessAfterABlankOrBracket) {
    struct Case {
        std::u16string text;
        size_t caret;
        std::u16string insert, want;
        size_t wantCaret;
    };
    for (const Case& c : {Case{u"=B1", 3, u"+1", u"=B1 +1", 6},
                          Case{u"=B1 ", 4, u"+1", u"=B1 +1", 6}, Case{u"=(", 2, u"B1", u"=(B1", 4},
                          Case{u"", 0, u"x", u"x", 1}, Case{u"=AB", 2, u" + ", u"=A  + B", 6}}) {
        std::u16string text = c.text;
        size_t caret = c.caret;
        InsertAtCaret(text, caret, c.insert);
        EXPECT_EQ(text, c.want);
        EXPECT_EQ(caret, c.wantCaret);
    }
}

// No message (nullopt) means the formula is sound. "^GET_PRICE(A1):1" passes without any database
// being reached. The bad list covers a trailing operator, an open bracket, ROUND with two of its
// three arguments, and a bare "=". For an unknown name the cp1251 message contains that name.
TEST(SyntaxCheck, SoundFormulasPassAndFaultsAnswerTheEvaluatorsMessage) {
    TKelvoGrid g;
    g.GetCell(0, 0).SetText("3");
    EXPECT_EQ(CheckFormulaSyntax(g, "=SUM(A1:A3)"), std::nullopt);
    EXPECT_EQ(CheckFormulaSyntax(g, "=ROUND(A1 / 7, 2, rsMid)"), std::nullopt);
    EXPECT_EQ(CheckFormulaSyntax(g, "=^GET_PRICE(A1):1"), std::nullopt);  // no database reached
    for (const char* bad : {"=1 +", "=SUM(A1", "=ROUND(A1, 2)", "=if (A1>0;1", "="}) {
        const auto err = CheckFormulaSyntax(g, bad);
        ASSERT_TRUE(err.has_value()) << bad;
        EXPECT_FALSE(err->empty()) << bad;
    }
    const auto unknown = CheckFormulaSyntax(g, utf8ToCp1251("=Итого + 1"));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_NE(cp1251ToUtf8(*unknown).find("Итого"), std::string::npos) << cp1251ToUtf8(*unknown);
}

}  // namespace
