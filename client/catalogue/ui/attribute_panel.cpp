/*
 * Builds the attribute panel: a two-column table model that reads its rows from an
 * AttributeRowList, a header that paints its own grey background and framed sections, and the
 * icons of column 0. The model only grows: refilled() inserts rows for nodes added since the last
 * fill and repaints the rest, so the view keeps its rows and applyHiddenRows hides the nodes the
 * current product does not use. setupAttributeView joins header, model and view; refilled() must
 * run before applyHiddenRows so that the view has a row for each node.
 */
#include "attribute_panel.h"

#include <QPainter>
#include <QTreeView>

namespace zentra::catalogue {

namespace {

const QColor kLightGrey(231, 231, 231);

// Converts using the explicit length, so the string need not end in a zero byte and embedded zeros
// are kept.
QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// A small round mark with a letter, drawn here so the panel needs no picture files.
QPixmap mark(QColor fill, const QString& letter) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(fill.darker(140));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return pm;
}

}  // namespace

// Built once on the first call and shared afterwards. The order of the entries is what
// attributeIcon's numbers index, and data() shows no picture for a number outside the list.
const std::vector<QPixmap>& attributeImages() {
    static const std::vector<QPixmap> images = {
        mark(QColor(120, 140, 170), QStringLiteral("i")),  // 0 plain attribute
        mark(QColor(60, 150, 80), QStringLiteral("₽")),  // 1 price
        mark(QColor(200, 120, 40), QStringLiteral("Х")),   // 2 code
        mark(QColor(70, 110, 190), QStringLiteral("П")),   // 3 maker
        mark(QColor(150, 80, 170), QStringLiteral("С")),   // 4 country
        mark(QColor(190, 60, 60), QStringLiteral("Г")),    // 5 guarantee
        mark(QColor(60, 150, 80), QStringLiteral("Р")),    // 6 retail price
        mark(QColor(110, 110, 110), QStringLiteral("В")),  // 7 weight
    };
    return images;
}

AttributeModel::AttributeModel(const AttributeRowList& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {}

// Nodes are never removed, so shownNodes_ only grows. For example, a first fill of 5 nodes inserts
// rows 0..4 and a later fill of 7 inserts rows 5..6; a fill that adds no nodes inserts nothing.
// Both columns of every shown row are then marked changed, because reused nodes may now hold
// another product's values.
void AttributeModel::refilled() {
    const int now = static_cast<int>(rows_.nodeCount());
    if (now > shownNodes_) {
        beginInsertRows({}, shownNodes_, now - 1);
        shownNodes_ = now;
        endInsertRows();
    }
    if (shownNodes_ > 0) emit dataChanged(index(0, 0), index(shownNodes_ - 1, 1));
}

// A flat table: only the invisible root has children.
int AttributeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownNodes_;
}

int AttributeModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant AttributeModel::data(const QModelIndex& index, int role) const {
    // Rows at or past shownNodes_ answer nothing, which covers indexes asked for before refilled()
    // has caught up.
    if (!index.isValid() || index.row() >= shownNodes_) return {};
    const AttributeRow& r = rows_.node(static_cast<size_t>(index.row()));
    switch (role) {
        case Qt::DisplayRole:
            return q(index.column() == 0 ? r.name : r.value);
        case Qt::ToolTipRole:
            return q(index.column() == 0 ? r.comments : r.value);
        // Only column 0 has a picture.
        case Qt::DecorationRole: {
            if (index.column() != 0) return {};
            const auto& images = attributeImages();
            const int i = attributeIcon(r);
            if (i < 0 || i >= static_cast<int>(images.size())) return {};
            return images[static_cast<size_t>(i)];
        }
        default:
            return {};
    }
}

QVariant AttributeModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Характеристика") : QStringLiteral("Значение");
}

AttributeHeader::AttributeHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

// Filling the whole viewport first makes the area right of the last section grey. The inner block
// ends this painter before the base class paints on the same viewport, because a device cannot
// have two active painters.
void AttributeHeader::paintEvent(QPaintEvent* e) {
    {
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), kLightGrey);
    }
    QHeaderView::paintEvent(e);
}

void AttributeHeader::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const {
    // An empty or invalid section rectangle is skipped.
    if (!rect.isValid()) return;
    p->save();
    p->fillRect(rect, kLightGrey);
    // Frames sections 0..2. For sections 0 and 1 the right frame line is painted over in grey,
    // leaving its top and bottom pixels, so neighbouring sections look joined.
    if (logicalIndex < 3) {
        p->setPen(palette().color(QPalette::Dark));  // the button shadow colour
        p->drawRect(rect.adjusted(0, 0, -1, -1));
        if (logicalIndex < 2) {
            p->setPen(kLightGrey);
            p->drawLine(rect.right(), rect.top() + 1, rect.right(), rect.bottom() - 1);
        }
    }
    p->setPen(palette().color(QPalette::WindowText));
    // The text comes from the model's header data; with no model the section stays blank. It is
    // inset 4 px on each side.
    const QString text =
        model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    p->drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    p->restore();
}

// The custom header is set before the model, so setModel hands the model to that header. Column 0
// starts at 130 px and the last column takes the remaining width.
void setupAttributeView(QTreeView& view, AttributeModel& model) {
    view.setHeader(new AttributeHeader(&view));
    view.setModel(&model);
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setAlternatingRowColors(false);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.header()->setStretchLastSection(true);
    view.header()->resizeSection(0, 130);
}

// Row i of the view is node i of the list. Rows only exist up to the model's shownNodes_, which is
// why refilled() has to come first.
void applyHiddenRows(QTreeView& view, const AttributeRowList& rows) {
    for (size_t i = 0; i < rows.nodeCount(); ++i)
        view.setRowHidden(static_cast<int>(i), {}, rows.hidden(i));
}

}  // namespace zentra::catalogue
