// The grid's filter condition: one row per filterable column, written as SQL with fixed
// placeholders (":GRIDF_1", ...) and the typed values bound to them, never pasted into the text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dataset.h"

namespace zentra::grid {

class PickList;

enum class FilterCondition { None, Equal, NotEqual, Contains, Between };

// The condition's caption in the filter window ("нет условия", "равно", ...).
const char* FilterConditionCaption(FilterCondition c);
// The condition of a caption; None for an unknown one.
FilterCondition FilterConditionFromCaption(const std::string& caption);

// Values bound to the placeholders of a statement, by placeholder name.
using BoundValues = std::map<std::string, data::Value>;

// A column as the filter sees it.
struct FilterColumn {
    std::string fieldName;
    std::string fieldNameSQL;  // empty: fieldName
    std::string caption;       // for messages
    data::FieldKind kind = data::FieldKind::Text;
    const PickList* pickList = nullptr;  // set for pick-list columns
};

// One row of the filter window. For pick-list columns the values are the 1-based position of
// the chosen item as text, "0" meaning none.
struct FilterRow {
    FilterColumn column;
    FilterCondition condition = FilterCondition::None;
    std::string value1 = "0";
    std::string value2 = "0";
};

struct BoundFilter {
    std::string text;  // empty when no row has a condition
    BoundValues values;
};

// The condition of every row with one, joined by " AND ". Numbers (first comma read as a point)
// and dates (by `fs`) are checked and bound typed; "содержит" binds '%' + value + '%' as one
// text, keeping '%' and '_' typed by the user as wildcards. A pick-list row still at "нет
// условия" is skipped. Throws EUserException for a value that is not a number or a date.
BoundFilter BuildFilterText(const std::vector<FilterRow>& rows, const text::FormatSettings& fs);

}  // namespace zentra::grid
