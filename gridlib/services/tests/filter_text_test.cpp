// The filter condition text: its forms with fixed placeholders, typed bound values, pick-list
// rows and refused values.
#include <gtest/gtest.h>

#include "error_report.h"
#include "filter_text.h"
#include "pick_list.h"

using namespace zentra;
using namespace zentra::grid;

namespace {
// Default settings, under which "1,5" is read as 1.5 in the test below.
const text::FormatSettings kFs;
FilterColumn col(const char* name, data::FieldKind k, const char* sqlName = "") {
    // The name fills the first and third members, sqlName the second (empty unless given), with no
    // pick list. A non-empty sqlName is what the text uses, as with P.FPRICE.
    return FilterColumn{name, sqlName, name, k, nullptr};
}
}  // namespace

TEST(FilterText, FormsAndTypedValues) {
    std::vector<FilterRow> rows = {
        {col("FNAME", data::FieldKind::Text), FilterCondition::Equal, "O'Brien", ""},
        {col("FNUMBER", data::FieldKind::Text), FilterCondition::None, "ignored", ""},
        {col("FPRICE", data::FieldKind::Float, "P.FPRICE"), FilterCondition::Between, "1,5", "20"},
        {col("FID", data::FieldKind::Integer), FilterCondition::NotEqual, " 7 ", ""},
        {col("FANNOTATION", data::FieldKind::Memo), FilterCondition::Contains, "50%_x", ""},
        {col("FCREATEDATE", data::FieldKind::Date), FilterCondition::Equal, "01.02.2026", ""},
    };
    // The None row adds nothing. Placeholders are numbered by emitted value, so the BETWEEN row
    // takes GRIDF_2 and GRIDF_3.
    BoundFilter f = BuildFilterText(rows, kFs);
    EXPECT_EQ(f.text,
              "( FNAME = :GRIDF_1 ) AND ( P.FPRICE BETWEEN :GRIDF_2  AND :GRIDF_3 ) AND "
              "( FID <> :GRIDF_4 ) AND ( FANNOTATION like :GRIDF_5 ) AND "
              "( FCREATEDATE = :GRIDF_6 )");
    ASSERT_EQ(f.values.size(), 6u);
    EXPECT_EQ(f.values["GRIDF_1"].toText(), "O'Brien");
    EXPECT_EQ(f.values["GRIDF_2"].kind(), data::Value::Kind::Double);
    EXPECT_DOUBLE_EQ(f.values["GRIDF_2"].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(f.values["GRIDF_3"].toDouble(), 20);
    // " 7 " is accepted and bound as an Integer value rather than as text.
    EXPECT_EQ(f.values["GRIDF_4"].kind(), data::Value::Kind::Integer);
    // Contains wraps the value in %, and the % and _ inside the value are left as they are.
    EXPECT_EQ(f.values["GRIDF_5"].toText(), "%50%_x%");
    EXPECT_EQ(f.values["GRIDF_6"].kind(), data::Value::Kind::Date);
    EXPECT_EQ(BuildFilterText({}, kFs).text, "");
}

TEST(FilterText, PickListRowsBindTheStoredValue) {
    PickList states{{"1", "В продаже", "В продаже"}, {"0", "Нет в наличии", "Нет"}};
    FilterColumn c = col("FSTATE", data::FieldKind::Integer);
    c.pickList = &states;
    // "2" is a position in the pick list, where 0 means no condition. Position 2 is the item
    // stored as "0", so 0 is bound.
    BoundFilter f = BuildFilterText({{c, FilterCondition::Equal, "2", "0"}}, kFs);
    EXPECT_EQ(f.text, "( FSTATE = :GRIDF_1 )");
    EXPECT_EQ(f.values["GRIDF_1"].toInt(), 0);
    // A row still at "нет условия" (position 0) or pointing past the list is skipped.
    EXPECT_EQ(BuildFilterText({{c, FilterCondition::Equal, "0", "0"}}, kFs).text, "");
    // A BETWEEN condition on this pick-list column also produces no text.
    EXPECT_EQ(BuildFilterText({{c, FilterCondition::Between, "1", "0"}}, kFs).text, "");
    EXPECT_EQ(BuildFilterText({{c, FilterCondition::NotEqual, "9", "0"}}, kFs).text, "");
}

TEST(FilterText, RefusesValuesOfTheWrongKind) {
    struct Case {
        data::FieldKind kind;
        const char* value;
    } cases[] = {{data::FieldKind::Float, "1 OR 1=1"}, {data::FieldKind::Integer, ""},
                 {data::FieldKind::Float, "1,5,5"},    {data::FieldKind::Date, "31.02.2026"},
                 {data::FieldKind::Date, "x' OR '1"},  {data::FieldKind::Float, "inf"}};
    // Each case must throw EUserException: injected text in a number, an empty integer, two
    // decimal commas, a non-existent date, a quote in a date, and inf.
    for (const Case& c : cases) {
        EXPECT_THROW(
            BuildFilterText({{col("F", c.kind), FilterCondition::Equal, c.value, ""}}, kFs),
            gridlib::EUserException)
            << c.value;
    }
    EXPECT_EQ(FilterConditionFromCaption("в промежутке"), FilterCondition::Between);
    EXPECT_STREQ(FilterConditionCaption(FilterCondition::Contains), "содержит");
}
