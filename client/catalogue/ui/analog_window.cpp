/*
 * Shows, in a read-only grid, the products of one analog group other than the given product, with
 * cells styled by the new-product rule. The SqlDataSet runs the select built by analogueListSelect
 * with the profile's discount and client groups. Enter, a double click or the toolbar action all
 * go to aAddToBasketExecute. That asks the editQuantity callback for a quantity, writes FQTY and
 * FAMOUNT into the current row, posts it (the afterPost hook commits retaining), then calls
 * onBasketChanged. Without editQuantity set, adding does nothing.
 */
#include "analog_window.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "browser_icons.h"
#include "cell_look.h"
#include "conditions.h"
#include "database.h"
#include "dbgrid_ex.h"
#include "sql_dataset.h"
#include "statements.h"

namespace zentra::catalogue {

namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

}  // namespace

// The select always excludes :PIDPRODUCT and sorts by name. A client-group condition is added on
// its own line only when one is built; with none, the text ends "WHERE (FID <> :PIDPRODUCT) " and
// then the ORDER BY line.
std::string analogueListSelect(const ListProfile& profile) {
    std::string select = std::string(sql::kProductColumns) +
                         "GET_DIR_PRODUCTS('', 0, :pDiscountType, :pDiscount, :PANALOGGROUP)\n"
                         "WHERE (FID <> :PIDPRODUCT) ";
    const std::string clients = clientGroupCondition(profile.clientGroups);
    if (!clients.empty()) select += "\n" + clients;
    return select + "\nORDER BY FNAME";
}

TfAnalogList::TfAnalogList(db::Database& db, db::Transaction& tr, const ListProfile& profile,
                           long long productId, const std::string& analogGroup, NewProductRule rule,
                           QWidget* parent)
    : QDialog(parent),
      tr_(tr),
      rule_(rule),
      products_(std::make_unique<data::SqlDataSet>(db, &tr)) {
    setObjectName("TfAnalogList");
    setWindowTitle(QStringLiteral("Аналогичные товары"));
    resize(760, 360);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QToolBar(this);
    aAddToBasket_ = bar->addAction(QStringLiteral("Добавить в корзину"));
    aAddToBasket_->setObjectName("aAddToBasket");
    lay->addWidget(bar);
    dbgProducts_ = new grid::DBGridEx(this);
    dbgProducts_->setObjectName("dbgProducts");
    dbgProducts_->images = gridImages();
    dbgProducts_->readOnly = true;
    dbgProducts_->setOption(grid::GridOption::Delete, false);
    dbgProducts_->setOption(grid::GridOption::Insert, false);
    lay->addWidget(dbgProducts_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);

    auto& ds = *products_;
    ds.setSelectSql(analogueListSelect(profile));
    ds.setModifySql(std::string(sql::kProductsModify));
    ds.setRefreshSql(productsRefreshSql(0, profile.discountType, profile.discount, analogGroup));
    ds.setParam("pDiscountType", db::Value(profile.discountType));
    ds.setParam("pDiscount", db::Value(profile.discount));
    ds.setParam("PANALOGGROUP", db::Value(analogGroup));
    ds.setParam("PIDPRODUCT", db::Value(productId));
    // Each post commits retaining, so a quantity change is kept while the data set stays open.
    ds.afterPost = [this](data::DataSet&) { tr_.commitRetaining(); };
    ds.open();
    dbgProducts_->setDataSet(&ds);
    dbgProducts_->clearColumns();
    for (const ProductColumn& c : productColumns({}, false, true)) {
        grid::GridColumn& col = dbgProducts_->addColumn(q(c.field));
        col.setCaption({q(c.title)});
        col.setWidth(c.width);
        col.readOnly = true;
    }
    dbgProducts_->columnsChanged();
    // Rows below zero are not data rows and keep their default look. A field missing from the data
    // set reads as a null Value, not an error.
    dbgProducts_->onDrawColumnData = [this](grid::GridColumn& c, grid::CellLook& look) {
        auto& d = *products_;
        if (look.row < 0) return;
        auto at = [&](const char* f) {
            const int i = d.fieldIndex(f);
            return i < 0 ? db::Value() : d.valueAt(look.row, i);
        };
        applyCellStyle(analogueCellStyle(c.fieldName.toStdString(), at("FSTATE").toInt(),
                                         at("FQTY").toDouble(), at("FFAVORITE").toInt() > 0,
                                         at("FCREATEDATE").toDate(), rule_),
                       look);
    };
    dbgProducts_->installEventFilter(this);
    dbgProducts_->viewport()->installEventFilter(this);
    connect(aAddToBasket_, &QAction::triggered, this, &TfAnalogList::aAddToBasketExecute);
    updateAction();
}

// The grid is a child widget and outlives products_ during destruction, so it is detached first
// and never draws from a freed data set.
TfAnalogList::~TfAnalogList() {
    dbgProducts_->setDataSet(nullptr);
}

void TfAnalogList::updateAction() {
    // Adding is offered only when the data set is open and has rows.
    aAddToBasket_->setEnabled(products_->isOpen() && !products_->isEmpty());
}

bool TfAnalogList::eventFilter(QObject* watched, QEvent* event) {
    // Key presses reach the grid itself and mouse clicks its viewport, so both are watched.
    // Returning true keeps the grid's own Enter and double-click handling from running as well.
    const bool grid = watched == dbgProducts_ || watched == dbgProducts_->viewport();
    if (grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            aAddToBasketExecute();
            return true;
        }
    }
    if (grid && event->type() == QEvent::MouseButtonDblClick) {
        aAddToBasketExecute();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfAnalogList::aAddToBasketExecute() {
    auto& ds = *products_;
    if (!ds.isOpen() || ds.isEmpty() || !editQuantity) return;
    const db::Value& q = ds.value("FQTY");
    // A null quantity counts as 0. A fractional one is cut toward zero, so 2.7 becomes 2; a null
    // price counts as 0 too.
    int quantity = q.isNull() ? 0 : static_cast<int>(q.toDouble());
    const double price = ds.value("FPRICE").isNull() ? 0 : ds.value("FPRICE").toDouble();
    // When the callback answers false, the row is left as it was and nothing is posted.
    if (!editQuantity(this, quantity, price)) return;
    ds.edit();
    ds.setValue("FQTY", db::Value(static_cast<double>(quantity)));
    ds.setValue("FAMOUNT", db::Value(amountForQuantity(db::Value(quantity), price)));
    ds.post();
    // Repaints the grid so the cell styles, which depend on FQTY, follow the new value.
    dbgProducts_->viewport()->update();
    if (onBasketChanged) onBasketChanged();
}

}  // namespace zentra::catalogue
