// Quick tree reports of the client's trees (the group tree): a Qt item model handed to the
// report object as a handle of the automation layer's registry. The caller names the printed
// columns; a column's field is looked up case-blind and read from its model column.
#pragma once

#include <QPersistentModelIndex>
#include <cstdint>
#include <string>
#include <vector>

#include "kv_object.h"
#include "kv_quick_sources.h"
#include "quick_print.h"

class QAbstractItemModel;

namespace zentra::orders {

// A printed column of a tree: placement 0 adds the value to the tree text, 3 gives it a column
// of its own; alignment 0 left, 1 right, 2 centre.
struct QuickTreeColumn {
    std::string caption;
    std::string field;
    int modelColumn = 0;
    int placement = 3;
    int width = 70;
    int alignment = 0;
    bool visible = true;
};

class ItemModelTreeSource {
  public:
    // The tree column's caption; rows are the model's, values their display texts.
    ItemModelTreeSource(const QAbstractItemModel& model, std::string caption,
                        std::vector<QuickTreeColumn> columns);
    ~ItemModelTreeSource();
    ItemModelTreeSource(const ItemModelTreeSource&) = delete;
    ItemModelTreeSource& operator=(const ItemModelTreeSource&) = delete;
    int32_t handle() const { return handle_; }

  private:
    static ItemModelTreeSource* Self(void* s) { return static_cast<ItemModelTreeSource*>(s); }
    // The node's model index; node 0 is the invisible root.
    QModelIndex indexOf(int64_t node) const;
    int64_t nodeOf(const QModelIndex& index, int level);

    const QAbstractItemModel& model_;
    std::string caption_;
    std::vector<QuickTreeColumn> columns_;
    std::vector<QPersistentModelIndex> nodes_;  // node n is nodes_[n - 1]
    std::vector<int> levels_;
    std::string text_, error_;
    KvTreeSource source_{};
    int32_t handle_ = 0;
};

// Prints the model as a quick tree report on a created report object; member failures throw
// kvauto::Error, build errors are the object's own message box.
void quickPrintTree(kvauto::Object& report, const QAbstractItemModel& model,
                    const std::string& caption, const std::vector<QuickTreeColumn>& columns,
                    const QuickPrintRequest& request);

}  // namespace zentra::orders
