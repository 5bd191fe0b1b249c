// The expression editor's model.
#include "expression_tools.h"

#include <cassert>

#include "formula_compiler.h"
#include "formula_machine.h"
#include "grid_formula_cells.h"
#include "text/cp1251.h"

namespace zentra::report {

namespace {

// Trims blanks, tabs and CR at both ends.
std::string_view Trim(std::string_view s) {
    // Dropping CR lets text with CRLF line ends split cleanly at '\n'.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The lines of each "[NAME]" section, by upper-cased name.
struct TSection {
    std::string Name;
    std::vector<std::string_view> Lines;
};
// Lines before the first header and blank lines are dropped. Because the loop runs while pos <=
// size, text ending in '\n' yields one last empty line, which is then skipped.
std::vector<TSection> Sections(std::string_view text) {
    std::vector<TSection> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            out.push_back({text::upperUtf8(Trim(line.substr(1, line.size() - 2))), {}});
        else if (!line.empty() && !out.empty())
            out.back().Lines.push_back(line);
    }
    return out;
}

const TSection* FindSection(const std::vector<TSection>& all, std::string_view upperName) {
    // A linear search; with duplicate section names, the first one wins.
    for (const TSection& s : all)
        if (s.Name == upperName) return &s;
    return nullptr;
}

// Database look-ups of a syntax check answer an empty value: the check is about the text, and
// the editor must not reach a database.
class TDryLookup : public script::FormulaLookup {
  public:
    bool Query(const std::string&, const std::string&, const std::string&, const std::string&,
               const std::vector<std::string>&, int, std::string& value) override {
        value.clear();
        return true;
    }
};

}  // namespace

std::vector<TFunctionCategory> ParseFunctionCatalogue(std::string_view utf8) {
    const std::vector<TSection> sections = Sections(utf8);
    std::vector<TFunctionCategory> out;
    // The list's name is upper-cased the same way as headers are; if the list is missing, the
    // catalogue is empty.
    const TSection* list = FindSection(sections, text::upperUtf8("КАТЕГОРИИ"));
    if (!list) return out;
    for (std::string_view name : list->Lines) {
        TFunctionCategory cat{std::string(name), {}};
        if (const TSection* s = FindSection(sections, text::upperUtf8(name))) {
            for (std::string_view line : s->Lines) {
                const size_t a = line.find('$');
                // The second '$' is searched after the first; a line missing either one is
                // skipped.
                const size_t b = a == std::string_view::npos ? a : line.find('$', a + 1);
                if (b == std::string_view::npos) continue;
                // The name comes before the first '$', the template between the two, and the
                // description after the second; the name and the description are trimmed, the
                // template is not.
                cat.Functions.push_back({std::string(Trim(line.substr(0, a))),
                                         std::string(line.substr(a + 1, b - a - 1)),
                                         std::string(Trim(line.substr(b + 1)))});
            }
        }
        out.push_back(std::move(cat));
    }
    return out;
}

std::string_view BuiltinFunctionCatalogue() {
    return "[КАТЕГОРИИ]\n"
           "Логические\n"
           "Математические\n"
           "\n"
           "[ЛОГИЧЕСКИЕ]\n"
           "IF$if (<условие>;<выражение если верно>;<выражение если не верно>) $"
           "Выбирает одно из двух выражений: первое, когда условие верно, иначе второе. "
           "Условия сравнивают значения знаками =, <>, <, >, <=, >= и соединяются "
           "словами and и or.\n"
           "\n"
           "[МАТЕМАТИЧЕСКИЕ]\n"
           "SUM$SUM(<первая ячейка>:<последняя ячейка>)$"
           "Сумма чисел всех ячеек прямоугольника от первой до последней ячейки, "
           "например SUM(B2:B10). Ячейки можно перечислить и через точку с запятой: "
           "SUM(B2;C2;D2). Тексты, не являющиеся числами, считаются нулём.\n"
           "ROUND$ROUND(<значение>, <число знаков>, <способ>)$"
           "Округляет значение до указанного числа знаков после запятой. Способ: rsMid — "
           "до ближайшего, rsMin — с отбрасыванием дробной части, rsMax — в большую сторону.\n";
}

std::vector<std::string> TemplateParameters(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        const size_t end = text.find('>', pos + 1);
        if (end == std::string_view::npos) break;
        const std::string_view name = text.substr(pos + 1, end - pos - 1);
        // The nearest '<' before a '>' wins: in "a < <b>" the first candidate, " <b", holds a '<',
        // so the scan moves one step on and finds "b".
        if (!name.empty() && name.find('<') == std::string_view::npos) {
            out.emplace_back(name);
            pos = end + 1;
        } else {
            pos += 1;  // "<>" or "<<": an operator, not a parameter
        }
    }
    return out;
}

std::string FillTemplate(std::string_view text, const std::vector<std::string>& values) {
    std::string out;
    size_t pos = 0, index = 0;
    for (;;) {
        const size_t open = text.find('<', pos);
        const size_t end = open == std::string_view::npos ? open : text.find('>', open + 1);
        if (end == std::string_view::npos) break;
        const std::string_view name = text.substr(open + 1, end - open - 1);
        // Uses the same pairing rules as TemplateParameters, so value i lands in the i-th name it
        // lists; "f(<x>;<y>)" with values {"1"} gives "f(1;)". Here the text up to and including
        // '<' is copied, and the scan resumes right after it.
        if (name.empty() || name.find('<') != std::string_view::npos) {
            out.append(text.substr(pos, open + 1 - pos));
            pos = open + 1;
            continue;
        }
        out.append(text.substr(pos, open - pos));
        if (index < values.size()) out += values[index];
        ++index;
        pos = end + 1;
    }
    // Copies the text after the last pair, or the whole text when there is no pair.
    out.append(text.substr(pos));
    return out;
}

void InsertAtCaret(std::u16string& text, size_t& caret, std::u16string_view what) {
    assert(caret <= text.size());
    std::u16string piece(what);
    // At caret 0 no blank is added.
    if (caret > 0 && text[caret - 1] != u' ' && text[caret - 1] != u'(') piece.insert(0, u" ");
    text.insert(caret, piece);
    caret += piece.size();
}

std::optional<std::string> CheckFormulaSyntax(const TKelvoGrid& grid, std::string_view formula) {
    std::string source(formula);
    // The leading character, expected to be "=", is blanked so the evaluator reads only the
    // expression.
    if (!source.empty()) source[0] = ' ';
    TGridFormulaCells cells(grid);
    TDryLookup lookup;
    script::TScriptLexAn f;
    f.Cells = &cells;
    f.Lookup = &lookup;
    f.SetText(source);
    // The evaluator reports errors by throwing; the message of any std::exception becomes the
    // answer.
    try {
        script::FormulaValue v;
        f.Evaluate(v);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace zentra::report
