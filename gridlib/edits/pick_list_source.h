// Where the pick-list kinds get their entries: the items loaded from a data set, and the filter
// that lists the entries whose pick-list text starts with what the user typed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pick_list.h"

namespace zentra::data {
class DataSet;
}

namespace zentra::edits {

// The source of the items of an etPickListDB edit.
struct PickListDataSet {
    data::DataSet* dataSet = nullptr;
    std::string displayFieldName = "NAME";
    std::string pickListFieldName = "NAME";
    std::string storeFieldName = "ID";
};

// Fills an empty item list from the data set (one item per record, the fields' texts); does
// nothing when the list already holds items or no data set is set. The data set is closed
// afterwards on every path, also when a field is missing or reading fails.
void loadPickListItems(const PickListDataSet& source, grid::PickList& items);

// Case-blind prefix filter over the pick-list texts. The folded texts are made once, so each
// key the user types costs one pass of prefix comparisons.
class PickListFilter {
  public:
    explicit PickListFilter(const grid::PickList& items);
    // Indexes of the items whose pick-list text starts with `typed`, ignoring case (Latin and
    // Cyrillic letters), in list order.
    std::vector<int> matching(std::string_view typed) const;

  private:
    std::vector<std::string> folded_;
};

}  // namespace zentra::edits
