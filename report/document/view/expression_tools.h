// The expression editor's model: the function catalogue (categories and their functions), the
// parameters of a function template and their filling-in, insertion at the caret, and the
// syntax check through the cell formula evaluator. Pure C++.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::report {

class TKelvoGrid;

struct TCatalogueFunction {
    std::string Name, Text, Description;  // UTF-8
};
struct TFunctionCategory {
    std::string Name;  // UTF-8
    std::vector<TCatalogueFunction> Functions;
};

// Reads a catalogue text: the section "[КАТЕГОРИИ]" lists category names, one a line; the
// section named by a category (upper-cased, in square brackets) lists its functions, one a line
// as name$text$description. Blank lines and lines without two "$" are passed over; a category
// without a section has no functions.
std::vector<TFunctionCategory> ParseFunctionCatalogue(std::string_view utf8);

// The catalogue shipped with the program (IF, SUM, ROUND).
std::string_view BuiltinFunctionCatalogue();

// The names written between "<" and ">" in a template, in order.
std::vector<std::string> TemplateParameters(std::string_view text);
// The template with its i-th "<...>" replaced by values[i] (missing values leave it empty).
std::string FillTemplate(std::string_view text, const std::vector<std::string>& values);

// Inserts at the caret, with a blank in front when the character before the caret is neither a
// blank nor "("; the caret ends after the inserted text.
void InsertAtCaret(std::u16string& text, size_t& caret, std::u16string_view what);

// Runs a cell formula ("=..." in cp1251, its first character read as a blank) through the
// formula evaluator over the grid; database look-ups are not reached (they answer empty). Answers
// the evaluator's message (cp1251), or nothing when the formula is sound.
std::optional<std::string> CheckFormulaSyntax(const TKelvoGrid& grid, std::string_view formula);

}  // namespace zentra::report
