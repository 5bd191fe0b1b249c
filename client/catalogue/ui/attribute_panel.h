// The attribute panel vstAttrProduct: a QTreeView over the reused attribute row nodes. Nodes
// the current product does not use are hidden rows of the view, never removed from the model.
// Column 0 shows the name with its icon (hint: the comment), column 1 the value (hint: the
// value). The header paints its own background (light grey, framed sections).
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>

#include "attribute_rows.h"

class QTreeView;

namespace zentra::catalogue {

class AttributeModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit AttributeModel(const AttributeRowList& rows, QObject* parent = nullptr);

    // The list was filled again: new nodes are inserted, every shown one repainted.
    void refilled();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

  private:
    const AttributeRowList& rows_;
    int shownNodes_ = 0;
};

// The header: the area right of the columns is filled light grey (231,231,231); each of the
// first three sections is a light grey rectangle framed in the button shadow colour, and for
// the first two the right frame line (one pixel in from top and bottom) is painted light grey.
class AttributeHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit AttributeHeader(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override;
};

// The pictures of column 0 by number (0 plain attribute, 1 price, others by the row's icon).
const std::vector<QPixmap>& attributeImages();

// Sets up `view` over `model`: header, columns, hidden surplus nodes.
void setupAttributeView(QTreeView& view, AttributeModel& model);
// Shows exactly the nodes the list shows (call after refilled()).
void applyHiddenRows(QTreeView& view, const AttributeRowList& rows);

}  // namespace zentra::catalogue
