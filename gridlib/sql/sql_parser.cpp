#include "sql_parser.h"

#include <cassert>
#include <charconv>
#include <initializer_list>

#include "text/cp1251.h"

namespace zentra::sql {

namespace {

constexpr int kMaxRank = 100;

// Raises a parser error at the current token's line.
[[noreturn]] void raise(const TParseEngine& e, const std::string& message) {
    throw ParseError(message + "\r\nСтрока " + std::to_string(e.TokenLine()));
}

[[noreturn]] void raiseUnknown(const TParseEngine& e) {
    raise(e, "Неизвестный идентификатор \"" + e.CurrentText() + "\"");
}

// The current token is one of the stop words ("," and ")" as characters, others as keywords).
bool isStop(const TParseEngine& e, std::initializer_list<std::string_view> stops) {
    for (std::string_view s : stops) {
        if (s.size() == 1 && !((s[0] >= 'A' && s[0] <= 'Z'))) {
            if (e.IsChar(s[0])) return true;
        } else if (e.IsKeyword(s)) {
            return true;
        }
    }
    return false;
}

// Copies tokens with the blanks and line breaks between them until a stop word at bracket
// depth 0 (or, with `selectAnyDepth`, the word SELECT at any depth) or the end. Literals are
// single tokens, so words inside them never stop the collection.
std::string collect(TParseEngine& e, std::initializer_list<std::string_view> stops,
                    bool keepLineBreaks, bool selectAnyDepth = false) {
    std::string out;
    int depth = 0;
    while (e.Kind() != kEnd) {
        if (depth == 0 && isStop(e, stops)) break;
        if (selectAnyDepth && e.IsKeyword("SELECT")) break;
        if (e.IsChar('('))
            ++depth;
        else if (e.IsChar(')') && depth > 0)
            --depth;
        out += e.SourceText();
        e.Advance();
        out += e.Blanks();
        if (e.LineBreakBefore()) out += keepLineBreaks ? "\r\n" : " ";
    }
    return out;
}

// A name with its double quotes taken off (quoted names keep their case), else upper case.
std::string comparableName(std::string_view name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return std::string(name.substr(1, name.size() - 2));
    return text::upperUtf8(name);
}

struct ItemToken {
    int kind;
    std::size_t start, end;
    bool isAs;
};

// The number of a sort column alias "INT_SRT<n>", or -1 when the alias is none; -2 when its
// number does not fit.
long sortColumnNumber(std::string_view alias) {
    constexpr std::string_view kTag = "INT_SRT";
    if (alias.size() <= kTag.size() || UpperAscii(alias.substr(0, kTag.size())) != kTag) return -1;
    std::string_view digits = alias.substr(kTag.size());
    for (char c : digits)
        if (c < '0' || c > '9') return -1;
    long v = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (r.ec != std::errc() || v > 1'000'000) return -2;
    return v;
}

}  // namespace

// Splits an item: prefix and field name from its first tokens, the alias from a final AS.
TSQLField SplitSelectItem(std::string_view text) {
    TSQLField f;
    f.expression = std::string(text);
    std::vector<ItemToken> tokens;
    TParseEngine t(text);
    for (; t.Kind() != kEnd; t.Advance())
        tokens.push_back({t.Kind(), t.TokenStart(), t.TokenEnd(), t.IsKeyword("AS")});
    auto tokenText = [&](std::size_t i) {
        return std::string(text.substr(tokens[i].start, tokens[i].end - tokens[i].start));
    };
    if (tokens.empty()) return f;
    if (tokens.size() >= 3 && tokens[1].kind == '.') {
        f.prefix = tokenText(0);
        f.fieldName = tokenText(2);
    } else {
        f.fieldName = tokenText(0);
    }
    std::size_t n = tokens.size();
    if (n >= 3 && tokens[n - 2].isAs) {
        f.alias = tokenText(n - 1);
        if (sortColumnNumber(f.alias) == -1)
            f.expression = Trim(text.substr(0, tokens[n - 2].start));
    }
    return f;
}

// Reads the statement clause by clause; every branch consumes at least one token.
void TSQLParser::Parse() {
    fields_.clear();
    tables_.clear();
    where_.clear();
    TParseEngine e(sqlText_);
    int stage = 0;  // clauses must come in order, each once: SELECT, FROM, WHERE, ORDER
    while (e.Kind() != kEnd) {
        if (e.IsKeyword("SELECT") && stage < 1) {
            stage = 1;
            parseSelect(e);
        } else if (e.IsKeyword("FROM") && stage < 2) {
            stage = 2;
            parseFrom(e);
        } else if (e.IsKeyword("WHERE") && stage < 3) {
            stage = 3;
            parseWhere(e);
        } else if (e.IsKeyword("ORDER") && stage < 4) {
            stage = 4;
            parseOrder(e);
        } else if (e.IsChar(';')) {
            // A closing ";" is no part of the statement; anything after it is.
            if (e.Advance() != kEnd) raiseUnknown(e);
        } else {
            raiseUnknown(e);
        }
    }
}

// The select list; items written by BuildText as sort columns turn back into sort flags.
void TSQLParser::parseSelect(TParseEngine& e) {
    int counter = -1;
    do {
        e.Advance();
        int line = e.TokenLine();
        if (e.Kind() == kEnd || isStop(e, {",", "FROM"})) raiseUnknown(e);
        std::string item = Trim(collect(e, {",", "FROM"}, true));
        ++counter;
        TParseEngine probe(item);
        for (; probe.Kind() != kEnd; probe.Advance())
            if (probe.IsChar('*'))
                throw ParseError("Запрещается использовать * в выборке\r\nСтрока " +
                                 std::to_string(line));
        TSQLField f = SplitSelectItem(item);
        long sortNo = sortColumnNumber(f.alias);
        if (sortNo != -1) {
            if (sortNo < 0 || sortNo >= static_cast<long>(fields_.size()))
                throw ParseError("Неверный номер столбца сортировки \"" + f.alias +
                                 "\"\r\nСтрока " + std::to_string(line));
            fields_[sortNo].sorted = true;
            fields_[sortNo].sortColumn = counter;
            continue;
        }
        fields_.push_back(std::move(f));
    } while (e.IsChar(','));
}

// The FROM list: names, bracket-balanced arguments, aliases (with or without AS).
void TSQLParser::parseFrom(TParseEngine& e) {
    do {
        e.Advance();
        if (e.Kind() != kSymbol || isStop(e, {"WHERE", "GROUP", "UNION", "ORDER"})) raiseUnknown(e);
        TSQLTable t;
        t.name = e.CurrentText();
        e.Advance();
        if (e.IsChar('(')) {
            e.Advance();
            t.args = "(" + collect(e, {")"}, true) + ")";
            if (!e.IsChar(')')) raise(e, "Ожидается \")\"");
            t.hasArgs = true;
            e.Advance();
        }
        if (e.IsKeyword("AS")) {
            e.Advance();
            if (e.Kind() != kSymbol) raiseUnknown(e);
        }
        if (e.Kind() == kSymbol &&
            !isStop(e, {"WHERE", "GROUP", "UNION", "ORDER", "SELECT", "FROM"})) {
            t.alias = e.CurrentText();
            e.Advance();
        }
        tables_.push_back(std::move(t));
    } while (e.IsChar(','));
}

// The condition up to the next clause, line breaks as blanks; subqueries are refused.
void TSQLParser::parseWhere(TParseEngine& e) {
    e.Advance();
    // Trailing blanks go, so that rewriting the text again and again does not grow it.
    where_ = collect(e, {"GROUP", "UNION", "ORDER"}, false, true);
    while (!where_.empty() && where_.back() == ' ')
        where_.pop_back();
    if (e.IsKeyword("SELECT"))
        raise(e, "Временно вложенны подзапросы не поддерживаютя.\r\nПопробуйте их избежать");
}

// ORDER BY: ordinals of sort columns restore their rank and direction; other entries mark the
// item they name; entries naming no item are ignored.
void TSQLParser::parseOrder(TParseEngine& e) {
    if (e.Advance(); !e.IsKeyword("BY")) raise(e, "Неизвестный идентификатор: Order");
    int rank = 0;
    do {
        e.Advance();
        if (e.Kind() == kEnd || e.IsChar(',')) raiseUnknown(e);
        int named = -1, sortItem = -1;
        if (e.Kind() == kInteger && e.SourceText()[0] != '$') {
            long long k = e.CurrentNumber();
            e.Advance();
            for (std::size_t i = 0; i < fields_.size(); ++i)
                if (fields_[i].sorted && fields_[i].sortColumn == k - 1) {
                    sortItem = static_cast<int>(i);
                    break;
                }
            if (sortItem < 0 && k >= 1 && k <= static_cast<long long>(fields_.size()))
                named = static_cast<int>(k - 1);
        } else {
            std::string entry = text::upperUtf8(Trim(collect(e, {",", "DESC", "ASC"}, true)));
            for (std::size_t i = 0; i < fields_.size(); ++i)
                if (text::upperUtf8(fields_[i].expression) == entry) {
                    named = static_cast<int>(i);
                    break;
                }
        }
        bool desc = false;
        if (e.IsKeyword("DESC")) {
            desc = true;
            e.Advance();
        } else if (e.IsKeyword("ASC")) {
            e.Advance();
        }
        ++rank;
        if (sortItem >= 0) {
            fields_[sortItem].rank = rank;
            fields_[sortItem].descending = desc;
        } else if (named >= 0) {
            fields_[named].inSource = true;
            fields_[named].sorted = false;
            fields_[named].descending = desc;
        }
    } while (e.IsChar(','));
}

// Writes SELECT (with the sort columns), FROM, WHERE and ORDER BY by the sort ranks.
std::string TSQLParser::BuildText() const {
    std::string s;
    std::vector<int> place(fields_.size(), 0);  // 1-based place among the sorted items
    int sortedCount = 0;
    if (withSelectList_) {
        s = "SELECT ";
        std::string sortColumns;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const TSQLField& f = fields_[i];
            if (i > 0) s += ", ";
            s += f.expression;
            if (!f.alias.empty()) s += " AS " + f.alias;
            if (f.sorted) {
                place[i] = ++sortedCount;
                sortColumns += ", " + f.expression + " AS INT_SRT" + std::to_string(i);
            }
        }
        s += "\r\n";
        if (!sortColumns.empty()) s += sortColumns + "\r\n";
    }
    s += "FROM ";
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        const TSQLTable& t = tables_[i];
        if (i > 0) s += ", ";
        s += t.name;
        if (t.hasArgs) s += t.args;
        if (!t.alias.empty()) s += " " + t.alias;
    }
    s += "\r\n";
    if (!Trim(where_).empty()) s += "WHERE " + where_ + "\r\n";
    if (withSelectList_ && sortedCount > 0) {
        std::string entries;
        for (int k = 1; k <= kMaxRank; ++k) {
            std::size_t i = 0;
            while (i < fields_.size() && !(fields_[i].sorted && fields_[i].rank == k))
                ++i;
            if (i == fields_.size()) break;
            if (!entries.empty()) entries += ",";
            entries += std::to_string(fields_.size() + place[i]);
            if (fields_[i].descending) entries += " Desc";
        }
        // Sorted items without a rank get their column but no empty ORDER BY.
        if (!entries.empty()) s += "ORDER BY " + entries + "\r\n";
    }
    return s;
}

int TSQLParser::FindColumnItem(std::string_view name) const {
    std::string wanted = comparableName(name);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const TSQLField& f = fields_[i];
        const std::string& n = f.alias.empty() ? f.fieldName : f.alias;
        if (comparableName(n) == wanted) return static_cast<int>(i);
    }
    return -1;
}

void TSQLParser::ClearSort() {
    for (TSQLField& f : fields_) {
        f.sorted = false;
        f.inSource = false;
    }
}

}  // namespace zentra::sql
