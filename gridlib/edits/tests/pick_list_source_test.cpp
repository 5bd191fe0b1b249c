// Pick-list entries from a data set and the typing filter.
#include <gtest/gtest.h>

#include "dataset.h"
#include "pick_list_source.h"

using namespace zentra;
using namespace zentra::edits;
using zentra::data::FieldDef;
using zentra::data::FieldKind;
using zentra::data::MemoryDataSet;
using zentra::data::Value;

namespace {

// Two records with integer IDs 10 and 11; the data set is left closed, and the tests check that
// loading leaves it closed again.
std::unique_ptr<MemoryDataSet> groups() {
    auto ds = std::make_unique<MemoryDataSet>(std::vector<FieldDef>{
        FieldDef{"ID", "", FieldKind::Integer}, FieldDef{"NAME", "", FieldKind::Text, 40},
        FieldDef{"FULLNAME", "", FieldKind::Text, 80}});
    ds->setInitialRows({{Value(10), Value("Краски"), Value("Краски и эмали")},
                        {Value(11), Value("Кисти"), Value("Кисти малярные")}});
    return ds;
}

}  // namespace

// With only the pick-list field named, the store value comes from ID and the display text from
// NAME, and the integer 10 arrives as the text "10".
TEST(PickListLoad, OneItemPerRecordAndClosed) {
    auto ds = groups();
    PickListDataSet src;
    src.dataSet = ds.get();
    src.pickListFieldName = "FULLNAME";
    grid::PickList items;
    loadPickListItems(src, items);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).storeValue, "10");
    EXPECT_EQ(items.at(0).displayText, "Краски");
    EXPECT_EQ(items.at(1).pickListText, "Кисти малярные");
    EXPECT_FALSE(ds->isOpen());
    // A list that holds items is not loaded again.
    items.setItems({{"1", "x", "x"}});
    loadPickListItems(src, items);
    EXPECT_EQ(items.size(), 1);
}

TEST(PickListLoad, MissingFieldFailsAndClosesTheDataSet) {
    auto ds = groups();
    PickListDataSet src;
    src.dataSet = ds.get();
    src.storeFieldName = "CODE";
    grid::PickList items;
    // A store field the data set lacks throws DataError, yet the data set ends closed and no item
    // is added.
    EXPECT_THROW(loadPickListItems(src, items), data::DataError);
    EXPECT_FALSE(ds->isOpen());
    EXPECT_TRUE(items.empty());
}

// Matches are the indices, in list order, of items whose pick-list text starts with the typed
// text, ignoring case, Cyrillic and Ё included. A trailing space or extra characters leave no
// match, and empty text matches every item.
TEST(PickListFilter, CaseBlindPrefix) {
    const grid::PickList items{{"1", "a", "Краски"}, {"2", "b", "кисти"}, {"3", "c", "Клей"},
                               {"4", "d", "КРАН"},   {"5", "e", "Brush"}, {"6", "f", "bROOM"},
                               {"7", "g", "Ёлка"}};
    const PickListFilter f(items);
    struct Case {
        std::string typed;
        std::vector<int> expected;
    } cases[] = {
        {"кр", {0, 3}}, {"КИ", {1}}, {"к", {0, 1, 2, 3}},         {"br", {4, 5}},
        {"BRU", {4}},   {"ё", {6}},  {"", {0, 1, 2, 3, 4, 5, 6}}, {"кра ", {}},
        {"Кран!", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.matching(c.typed), c.expected) << c.typed;
    }
}
