/*
 * Adapts a Qt item model to the report object's tree source. The constructor fills a KvTreeSource
 * callback table whose self pointer is this object, then registers it for the handle that
 * quickPrintTree passes to Rpt_TreeViewCreate. The report walks the tree by node numbers: child
 * gives a new number to each child it is asked for and records that child's persistent index and
 * depth in nodes_ and levels_. The child_count, value and level callbacks map those numbers back
 * through indexOf. The destructor frees the handle, so the tree must be built while the source is
 * alive.
 */
#include "quick_tree.h"

#include <QAbstractItemModel>
#include <stdexcept>

namespace zentra::orders {

// Callbacks answer from the model only; none of them can throw.
ItemModelTreeSource::ItemModelTreeSource(const QAbstractItemModel& model, std::string caption,
                                         std::vector<QuickTreeColumn> columns)
    : model_(model), caption_(std::move(caption)), columns_(std::move(columns)) {
    source_.self = this;
    source_.column_count = [](void* s) { return static_cast<int>(Self(s)->columns_.size()); };
    source_.column = [](void* s, int i, KvTreeColumn* out) {
        ItemModelTreeSource* me = Self(s);
        // A negative or too-large index, or a null out, is refused with 1, and the reason is kept
        // for last_error.
        if (i < 0 || static_cast<size_t>(i) >= me->columns_.size() || !out) {
            me->error_ = "no column " + std::to_string(i);
            return 1;
        }
        // The caption and field pointers point into columns_, so they stay valid as long as this
        // source exists.
        const QuickTreeColumn& c = me->columns_[static_cast<size_t>(i)];
        *out = KvTreeColumn{c.visible ? 1 : 0, c.placement,       c.width,
                            c.alignment,       c.caption.c_str(), c.field.c_str()};
        return 0;
    };
    source_.caption = [](void* s) { return Self(s)->caption_.c_str(); };
    source_.child_count = [](void* s, int64_t node) {
        ItemModelTreeSource* me = Self(s);
        const QModelIndex parent = me->indexOf(node);
        // Node 0 is the root, whose index is invalid by design. Any other number whose index is
        // invalid (never handed out, or a row since removed) reports no children.
        if (node != 0 && !parent.isValid()) return 0;
        return me->model_.rowCount(parent);
    };
    source_.child = [](void* s, int64_t node, int i, int64_t* out) {
        ItemModelTreeSource* me = Self(s);
        const QModelIndex parent = me->indexOf(node);
        // Children are always taken from column 0 of the parent.
        const QModelIndex child = me->model_.index(i, 0, parent);
        if ((node != 0 && !parent.isValid()) || !child.isValid()) {
            me->error_ = "the tree changed while it was printed";
            return 1;
        }
        // A child's depth is its parent's plus one: children of the root are level 1, and a child
        // of a level-2 node is level 3.
        const int level = node == 0 ? 1 : me->levels_[static_cast<size_t>(node - 1)] + 1;
        *out = me->nodeOf(child, level);
        return 0;
    };
    source_.level = [](void* s, int64_t node) {
        ItemModelTreeSource* me = Self(s);
        // The root and numbers never handed out report level 0.
        return node <= 0 || static_cast<size_t>(node) > me->levels_.size()
                   ? 0
                   : me->levels_[static_cast<size_t>(node - 1)];
    };
    source_.value = [](void* s, int64_t node, const char* field) {
        ItemModelTreeSource* me = Self(s);
        // Clearing first means every early return gives an empty text rather than the previous
        // value.
        me->text_.clear();
        const QModelIndex index = me->indexOf(node);
        if (!index.isValid() || !field) return me->text_.c_str();
        const QString wanted = QString::fromUtf8(field);
        for (const QuickTreeColumn& c : me->columns_) {
            // The field is matched case-blind against the configured columns, and the first match
            // wins; an unknown field leaves the text empty.
            if (QString::fromStdString(c.field).compare(wanted, Qt::CaseInsensitive) != 0) continue;
            // The value is read from the row's sibling at the column's modelColumn, not from
            // column 0.
            const QModelIndex cell = index.siblingAtColumn(c.modelColumn);
            me->text_ = cell.data(Qt::DisplayRole).toString().toStdString();
            break;
        }
        return me->text_.c_str();
    };
    source_.last_error = [](void* s) { return Self(s)->error_.c_str(); };
    handle_ = kv_handle_new(&source_, KV_HANDLE_TREE);
    // A zero handle means nothing was registered, so the source cannot be used.
    if (handle_ == 0) throw std::runtime_error("the automation handle table is full");
}

ItemModelTreeSource::~ItemModelTreeSource() {
    kv_handle_free(handle_);
}

QModelIndex ItemModelTreeSource::indexOf(int64_t node) const {
    // Number n maps to nodes_[n - 1]; 0, negative numbers and numbers beyond those handed out give
    // an invalid index.
    if (node <= 0 || static_cast<size_t>(node) > nodes_.size()) return {};
    return nodes_[static_cast<size_t>(node - 1)];
}

// Nodes are numbered as the report first reaches them.
int64_t ItemModelTreeSource::nodeOf(const QModelIndex& index, int level) {
    // Every call appends, even for an index already numbered, so asking twice for the same child
    // yields two different numbers.
    nodes_.emplace_back(index);
    levels_.push_back(level);
    return static_cast<int64_t>(nodes_.size());
}

void quickPrintTree(kvauto::Object& report, const QAbstractItemModel& model,
                    const std::string& caption, const std::vector<QuickTreeColumn>& columns,
                    const QuickPrintRequest& request) {
    ItemModelTreeSource source(model, caption, columns);
    using kvauto::Variant;
    // ResultFileName is always set, so an empty name replaces any earlier one and the report
    // window is shown.
    report.set("ResultFileName", Variant::Text(request.resultFile));
    // Font name and size are set only when given, so otherwise the object keeps its own.
    if (!request.fontName.empty()) report.set("FontName", Variant::Text(request.fontName));
    if (request.fontSize > 0) report.set("FontSize", Variant::Int(request.fontSize));
    report.set("PageOrientation", Variant::Int(request.orientation));
    report.call("Rpt_SetTitle", {Variant::Text(request.title)});
    // The tree is built last, after every setting, while the handle is still registered; it is
    // freed when source goes out of scope on return.
    report.call("Rpt_TreeViewCreate", {Variant::Int(source.handle())});
}

}  // namespace zentra::orders
