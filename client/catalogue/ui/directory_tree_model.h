// The group tree as a Qt item model: name, product count (blue) and, with new products
// highlighted, the "Новых" count (red); bold top-level parents, icons by group type and the
// special-offer hint.
#pragma once

#include <QAbstractItemModel>

#include "directory_tree.h"

namespace zentra::catalogue {

class DirectoryTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit DirectoryTreeModel(QObject* parent = nullptr);

    // Replaces the tree (the view loses its selection).
    void setTree(DirectoryTree tree);
    const DirectoryTree& tree() const { return tree_; }
    // Two columns, or three with the "Новых" column; changing it inserts or removes the column.
    void setNewColumn(bool on);
    bool newColumn() const { return newColumn_; }

    QModelIndex indexOfNode(int node, int column = 0) const;
    int nodeOf(const QModelIndex& index) const;  // -1 for an invalid index

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

  private:
    const std::vector<int>& childrenOf(int node) const;

    DirectoryTree tree_;
    bool newColumn_ = false;
};

}  // namespace zentra::catalogue
