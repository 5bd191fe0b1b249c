/*
 * Fills pick lists from a data set and filters them by the typed prefix. loadPickListItems opens
 * the data set if needed, resolves the three named fields and reads every record from first to end
 * into a local vector. It hands the vector to the list only at the end, while a guard closes the
 * data set on every exit. PickListFilter folds each item's pick-list text once when it is built;
 * matching folds the typed key the same way and keeps the items whose folded text starts with it.
 */
#include "pick_list_source.h"

#include "dataset.h"
#include "text/cp1251.h"

namespace zentra::edits {

namespace {

// Folded form for case-blind comparison: lower-case cp1251 bytes of a UTF-8 text.
std::string fold(std::string_view utf8) {
    // Conversion to cp1251 comes before lowering, so lowerCp1251 works on the single-byte form of
    // both the item texts and the typed key.
    return text::lowerCp1251(text::utf8ToCp1251Replacing(utf8));
}

// Closes the data set however the load ends.
struct CloseOnExit {
    data::DataSet& ds;
    // Exceptions from close are swallowed. A destructor that throws while the stack unwinds from a
    // failed requireField would end the program.
    ~CloseOnExit() {
        try {
            ds.close();
        } catch (...) {
        }
    }
};

}  // namespace

void loadPickListItems(const PickListDataSet& source, grid::PickList& items) {
    // This return comes before the guard exists, so an already filled list or a missing data set
    // leaves the data set neither opened nor closed.
    if (!items.empty() || !source.dataSet) return;
    data::DataSet& ds = *source.dataSet;
    CloseOnExit closer{ds};
    if (!ds.isOpen()) ds.open();
    const int display = ds.requireField(source.displayFieldName);
    const int pick = ds.requireField(source.pickListFieldName);
    const int store = ds.requireField(source.storeFieldName);
    std::vector<grid::PickListItem> loaded;
    for (ds.first(); !ds.eof(); ds.next()) {
        loaded.push_back({ds.editText(store), ds.editText(display), ds.editText(pick)});
    }
    // Items are replaced only after every record was read, so a failure part way leaves the list
    // empty and the next call tries again.
    items.setItems(std::move(loaded));
}

PickListFilter::PickListFilter(const grid::PickList& items) {
    folded_.reserve(items.items().size());
    for (const grid::PickListItem& it : items.items())
        folded_.push_back(fold(it.pickListText));
}

std::vector<int> PickListFilter::matching(std::string_view typed) const {
    const std::string key = fold(typed);
    std::vector<int> out;
    for (size_t i = 0; i < folded_.size(); ++i) {
        // The compare gives 0 only when the folded text starts with the key, and an empty key
        // matches every item. For example, key "мо" matches "моток" but not "метр".
        if (folded_[i].compare(0, key.size(), key) == 0) out.push_back(static_cast<int>(i));
    }
    return out;
}

}  // namespace zentra::edits
