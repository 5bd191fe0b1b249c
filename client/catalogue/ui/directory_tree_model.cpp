/*
 * Exposes a DirectoryTree to Qt views. Each index carries its node number as its internal id, and
 * a parent of -1 means top level. The columns are the name, the count and an optional new-products
 * count. setTree resets the whole model, and setNewColumn adds or drops the third column.
 */
#include "directory_tree_model.h"

#include <QBrush>
#include <QFont>
#include <QIcon>

#include "browser_icons.h"

namespace zentra::catalogue {

namespace {
QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}
}  // namespace

DirectoryTreeModel::DirectoryTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void DirectoryTreeModel::setTree(DirectoryTree tree) {
    beginResetModel();
    tree_ = std::move(tree);
    endResetModel();
}

// Nothing happens when the column is already in the asked state. Otherwise begin and end insert or
// remove calls bracket the change, so views keep their expansion and selection.
void DirectoryTreeModel::setNewColumn(bool on) {
    if (on == newColumn_) return;
    if (on) {
        beginInsertColumns({}, 2, 2);
        newColumn_ = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, 2, 2);
        newColumn_ = false;
        endRemoveColumns();
    }
}

// Node -1 (the root) answers with the top-level list.
const std::vector<int>& DirectoryTreeModel::childrenOf(int node) const {
    return node < 0 ? tree_.topLevel() : tree_.nodes()[static_cast<size_t>(node)].children;
}

// The row is the node's position among its parent's children, found by a linear search.
QModelIndex DirectoryTreeModel::indexOfNode(int node, int column) const {
    if (node < 0 || node >= static_cast<int>(tree_.nodes().size())) return {};
    const auto& siblings = childrenOf(tree_.nodes()[static_cast<size_t>(node)].parent);
    const auto it = std::find(siblings.begin(), siblings.end(), node);
    return createIndex(static_cast<int>(it - siblings.begin()), column, quintptr(node));
}

// The invalid index stands for the root, node -1.
int DirectoryTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

QModelIndex DirectoryTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const auto& kids = childrenOf(nodeOf(parent));
    if (row < 0 || row >= static_cast<int>(kids.size()) || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, quintptr(kids[static_cast<size_t>(row)]));
}

QModelIndex DirectoryTreeModel::parent(const QModelIndex& child) const {
    const int node = nodeOf(child);
    if (node < 0) return {};
    return indexOfNode(tree_.nodes()[static_cast<size_t>(node)].parent);
}

// Only column 0 has children, so a view never shows child rows under the count columns.
int DirectoryTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    return static_cast<int>(childrenOf(nodeOf(parent)).size());
}

int DirectoryTreeModel::columnCount(const QModelIndex&) const {
    return newColumn_ ? 3 : 2;
}

// Column 2, when present, shows the new-products count in red; the count in column 1 is blue.
QVariant DirectoryTreeModel::data(const QModelIndex& index, int role) const {
    const int node = nodeOf(index);
    if (node < 0) return {};
    const DirectoryNode& n = tree_.nodes()[static_cast<size_t>(node)];
    const TDirectoryData& d = n.data;
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() == 0) return q(d.name);
            if (index.column() == 1) return q(directoryCountText(d));
            return q(directoryNewCountText(d));
        case Qt::ForegroundRole:
            if (index.column() == 1) return QBrush(Qt::blue);
            if (index.column() == 2) return QBrush(Qt::red);
            return {};
        case Qt::FontRole:
            // Top-level nodes that have children are shown in bold.
            if (index.column() == 0 && n.parent < 0 && !n.children.empty()) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::DecorationRole:
            if (index.column() != 0) return {};
            // The tree icon number comes from the node's directory type.
            return QIcon(treeImages()[static_cast<size_t>(directoryIcon(d.dirType))]);
        case Qt::ToolTipRole: {
            // An empty hint gives no tooltip at all rather than an empty one.
            const std::string hint = directoryHint(d);
            return hint.empty() ? QVariant() : QVariant(q(hint));
        }
        // Both count columns are right-aligned.
        case Qt::TextAlignmentRole:
            return index.column() == 0 ? QVariant()
                                       : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        default:
            return {};
    }
}

QVariant DirectoryTreeModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case 0:
            return QStringLiteral("Группа");
        case 1:
            return QStringLiteral("Товаров");
        case 2:
            return QStringLiteral("Новых");
        default:
            return {};
    }
}

}  // namespace zentra::catalogue
