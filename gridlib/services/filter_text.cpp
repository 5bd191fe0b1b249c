/*
 * Turns filter rows into an SQL condition with named parameters. Each row with a condition becomes
 * "( expr op :GRIDF_n )", and the rows are joined with AND. Each value a row compares is parsed by
 * field kind in typedValue and stored under its parameter name in the result's values. For
 * pick-list columns, the stored 1-based position is first replaced by that item's store value.
 * kConditions maps condition captions both ways.
 */
#include "filter_text.h"

#include <cassert>
#include <charconv>
#include <cmath>

#include "error_report.h"
#include "pick_list.h"

namespace zentra::grid {

namespace {

struct ConditionName {
    FilterCondition condition;
    const char* caption;
};
constexpr ConditionName kConditions[] = {{FilterCondition::None, "нет условия"},
                                         {FilterCondition::Equal, "равно"},
                                         {FilterCondition::NotEqual, "не равно"},
                                         {FilterCondition::Contains, "содержит"},
                                         {FilterCondition::Between, "в промежутке"}};

bool isNumeric(data::FieldKind k) {
    // Boolean counts as numeric, so its values are parsed as numbers.
    return k == data::FieldKind::Integer || k == data::FieldKind::Float ||
           k == data::FieldKind::Boolean;
}

std::string trimmed(const std::string& s) {
    // Only spaces are trimmed, not tabs. A text of nothing but spaces gives an empty string.
    std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

[[noreturn]] void badValue(const FilterColumn& c, const std::string& v, const char* what) {
    // The message names the column's caption, or its field name when the caption is empty. It also
    // quotes the raw text.
    throw gridlib::EUserException(
        std::string("Значение \"") + v + "\" в условии фильтра по полю \"" +
        (c.caption.empty() ? c.fieldName : c.caption) + "\" не является " + what);
}

// The typed value of a row's text for the column's field.
data::Value typedValue(const FilterColumn& c, const std::string& raw,
                       const text::FormatSettings& fs) {
    std::string v = raw;
    if (isNumeric(c.kind)) {
        std::string n = trimmed(v);
        // Only the first comma becomes a point: "1,5" parses as 1.5, while "1,5,0" fails.
        if (auto comma = n.find(','); comma != std::string::npos) n[comma] = '.';
        double d = 0;
        auto r = std::from_chars(n.data(), n.data() + n.size(), d);
        // The whole trimmed text must be one finite number. Empty text, trailing characters,
        // infinity and NaN all throw.
        if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size() || !std::isfinite(d))
            badValue(c, raw, "числом");
        // Non-Float kinds become an integer when the value is whole and below 9e15 in magnitude.
        // For an Integer field, "12" gives int64 12 while "12.5" stays the double 12.5; Float
        // fields always get a double.
        if (c.kind != data::FieldKind::Float && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return data::Value(static_cast<int64_t>(d));
        return data::Value(d);
    }
    if (c.kind == data::FieldKind::Date) {
        auto d = fs.parseDate(trimmed(v));
        if (!d) badValue(c, raw, "датой");
        return data::Value(*d);
    }
    if (c.kind == data::FieldKind::DateTime) {
        auto d = fs.parseDateTime(trimmed(v));
        if (!d) badValue(c, raw, "датой");
        return data::Value(*d);
    }
    // Every other kind keeps the raw, untrimmed text.
    return data::Value(v);
}

}  // namespace

const char* FilterConditionCaption(FilterCondition c) {
    for (const auto& n : kConditions)
        if (n.condition == c) return n.caption;
    // A condition missing from the table stops debug builds; release builds return an empty
    // caption.
    assert(false);
    return "";
}

FilterCondition FilterConditionFromCaption(const std::string& caption) {
    for (const auto& n : kConditions)
        if (caption == n.caption) return n.condition;
    // An unknown caption gives None, and BuildFilterText then skips that row.
    return FilterCondition::None;
}

// Writes "( E op :GRIDF_n )" per row and binds the values the row holds.
BoundFilter BuildFilterText(const std::vector<FilterRow>& rows, const text::FormatSettings& fs) {
    BoundFilter out;
    int next = 0;
    auto bind = [&](data::Value v) {
        // Numbering runs from 1 across all rows in binding order, so every name in one result is
        // unique.
        std::string name = "GRIDF_" + std::to_string(++next);
        out.values[name] = std::move(v);
        return ":" + name;
    };
    for (const FilterRow& row : rows) {
        if (row.condition == FilterCondition::None) continue;
        const FilterColumn& c = row.column;
        std::string v1 = row.value1, v2 = row.value2;
        if (c.pickList) {
            // The stored position picks the item; none chosen (or gone) means no condition.
            auto item = [&](const std::string& pos) -> const std::string* {
                int p = 0;
                auto r = std::from_chars(pos.data(), pos.data() + pos.size(), p);
                // The position must be a number from 1 to the list size. Anything else, including
                // zero or a position past the end, gives nullptr.
                if (r.ec != std::errc() || p < 1 || p > c.pickList->size()) return nullptr;
                return &c.pickList->at(p - 1).storeValue;
            };
            const std::string* s1 = item(v1);
            // Only Between reads the second value; every other condition reuses the first.
            const std::string* s2 = row.condition == FilterCondition::Between ? item(v2) : s1;
            // A row whose item is missing adds no text and binds no parameters.
            if (!s1 || !s2) continue;
            v1 = *s1;
            v2 = *s2;
        }
        const std::string e = c.fieldNameSQL.empty() ? c.fieldName : c.fieldNameSQL;
        std::string part;
        switch (row.condition) {
            case FilterCondition::Equal:
                part = e + " = " + bind(typedValue(c, v1, fs));
                break;
            case FilterCondition::NotEqual:
                part = e + " <> " + bind(typedValue(c, v1, fs));
                break;
            case FilterCondition::Contains:
                // The value is bound as text wrapped in %, untyped, whatever the field kind.
                part = e + " like " + bind(data::Value("%" + v1 + "%"));
                break;
            case FilterCondition::Between: {
                // The operands of + are unsequenced, so the first value is bound in its own
                // statement. This gives it the lower number: a Between binding third and fourth
                // reads ":GRIDF_3  AND :GRIDF_4".
                std::string a = bind(typedValue(c, v1, fs));
                part = e + " BETWEEN " + a + "  AND " + bind(typedValue(c, v2, fs));
                break;
            }
            case FilterCondition::None:
                // None rows are skipped above, so this case only completes the switch.
                break;
        }
        // For example, Equal on A followed by Between on B gives "( A = :GRIDF_1 ) AND ( B BETWEEN
        // :GRIDF_2  AND :GRIDF_3 )". No active rows give an empty text and no values. A bad value
        // throws out of the whole build, so no partial result is returned.
        if (!out.text.empty()) out.text += " AND ";
        out.text += "( " + part + " )";
    }
    return out;
}

}  // namespace zentra::grid
