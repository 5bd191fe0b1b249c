/*
 * Two dialogs over a DBGridEx's columns. TfDBGridFieldsSetup lists one table row per grid column
 * (field, caption, width, visibility) and writes each change straight into the column: width edits
 * arrive through cellChanged, caption and visibility through activateCell, and order through
 * moveRow. After each change, fillRow redraws the affected rows from the column itself.
 * TfChangeTitle edits one column's caption lines and stores them only on OK. ChangeColumnTitle and
 * the setup dialog run it through an optional DialogRunner, falling back to exec().
 */
#include "fields_setup.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "dbgrid_ex.h"
#include "grid_resources.h"

namespace zentra::grid {

namespace {

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// The name a column's field is known by: its label, else its name; the caption without a field.
QString fieldDisplayName(DBGridEx& g, const GridColumn& c) {
    const int f = c.field();
    // A column without a field (a negative index), or a grid without a data set, falls back to the
    // column's caption text.
    if (f < 0 || !g.dataSet()) return c.captionText();
    const data::FieldDef& d = g.dataSet()->field(f);
    return utf8(d.label.empty() ? d.name : d.label);
}

// Width cells take digits only (up to five); the visible cell shows a check glyph; the caption
// cell of the current row shows a small " ..." button drawn at its right.
class SetupDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o,
                          const QModelIndex& i) const override {
        // Only width cells get an editor. fillRow also makes every other item non-editable.
        if (i.column() != TfDBGridFieldsSetup::WidthCol) return nullptr;
        auto* e = new QLineEdit(parent);
        // The mask accepts at most five digits, and positions may be left blank.
        e->setInputMask(QStringLiteral("99999"));
        return e;
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        // In the visible cell, the stored "1" picks the checked bitmap and anything else the
        // unchecked one. The bitmap is centred on the selection or window colour, and the cell's
        // text itself is never drawn.
        if (i.column() == TfDBGridFieldsSetup::VisibleCol) {
            p->fillRect(o.rect,
                        (o.state & QStyle::State_Selected) ? colors::kHighlight : colors::kWindow);
            const QPixmap& pm =
                gridBitmap(i.data().toString() == QLatin1String("1") ? GridBitmap::CheckBox
                                                                     : GridBitmap::UnCheckBox);
            p->drawPixmap(o.rect.center().x() - pm.width() / 2,
                          o.rect.center().y() - pm.height() / 2, pm);
            return;
        }
        QStyledItemDelegate::paint(p, o, i);
        if (i.column() == TfDBGridFieldsSetup::CaptionCol && (o.state & QStyle::State_Selected)) {
            // The button is 18 pixels wide, flush with the cell's right edge and one pixel in from
            // top and bottom. It is only painted: the delegate handles no clicks on it.
            const QRect b(o.rect.right() - 18, o.rect.top() + 1, 18, o.rect.height() - 2);
            p->fillRect(b, colors::kButtonFace);
            p->setPen(colors::kButtonShadow);
            p->drawRect(b.adjusted(0, 0, -1, -1));
            p->setPen(Qt::black);
            p->drawText(b, Qt::AlignCenter, QStringLiteral(" ..."));
        }
    }
};

}  // namespace

TfChangeTitle::TfChangeTitle(DBGridEx& grid, int column, QWidget* parent)
    : QDialog(parent), grid_(grid), column_(column) {
    setWindowTitle(QStringLiteral("Изменить заголовок столбца"));
    GridColumn& c = grid_.column(column_);
    field_ = new QPlainTextEdit(fieldDisplayName(grid_, c));
    field_->setReadOnly(true);
    field_->setMaximumHeight(48);
    // Caption lines are joined with newlines for editing and split back on newlines in accept().
    // Each text line therefore becomes one caption line, and an empty text gives one empty line.
    caption_ = new QPlainTextEdit(c.title.caption.join(QLatin1Char('\n')));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Поле:")));
    l->addWidget(field_);
    l->addWidget(new QLabel(QStringLiteral("Заголовок:")));
    l->addWidget(caption_, 1);
    l->addWidget(buttons);
    resize(320, 220);
}

void TfChangeTitle::accept() {
    // The column changes only here. Cancel leaves it as it was.
    grid_.column(column_).setCaption(caption_->toPlainText().split(QLatin1Char('\n')));
    QDialog::accept();
}

bool ChangeColumnTitle(DBGridEx& grid, int index, const DialogRunner& run) {
    // Any negative index means the current column. If the index is still out of range, the call
    // returns false without showing a dialog.
    if (index < 0) index = grid.currentColumn();
    if (index < 0 || index >= grid.columnCount()) return false;
    TfChangeTitle d(grid, index, grid.window());
    // The runner's result counts as a change only when it equals QDialog::Accepted.
    return (run ? run(d) : d.exec()) == QDialog::Accepted;
}

TfDBGridFieldsSetup::TfDBGridFieldsSetup(DBGridEx& grid, DialogRunner runTitle, QWidget* parent)
    : QDialog(parent), grid_(grid), runTitle_(std::move(runTitle)) {
    setWindowTitle(QStringLiteral("Настройка параметров полей"));
    table_ = new QTableWidget(grid_.columnCount(), 4);
    table_->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Наименование"),
                                       QStringLiteral("Ширина"), QStringLiteral("Отображать")});
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(18);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing or the edit key starts editing, but a double click does not. Double clicks therefore
    // reach cellDoubleClicked and activateCell.
    table_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    table_->setItemDelegate(new SetupDelegate(table_));
    table_->setColumnWidth(FieldCol, 150);
    table_->setColumnWidth(CaptionCol, 200);
    table_->setColumnWidth(WidthCol, 60);
    table_->setColumnWidth(
        VisibleCol, table_->fontMetrics().horizontalAdvance(QStringLiteral("Отображать")) + 16);
    for (int r = 0; r < grid_.columnCount(); ++r)
        fillRow(r);
    table_->installEventFilter(this);
    connect(table_, &QTableWidget::cellDoubleClicked, this,
            [this](int r, int c) { activateCell(r, c); });
    connect(table_, &QTableWidget::cellChanged, this, [this](int r, int c) {
        // filling_ stops fillRow's own setItem calls from writing the shown width back into the
        // column.
        if (!filling_ && c == WidthCol) setWidthText(r, table_->item(r, c)->text());
    });
    connect(table_, &QTableWidget::currentCellChanged, this, [this] { updateButtons(); });

    up_ = new QPushButton(QStringLiteral("Up"));
    down_ = new QPushButton(QStringLiteral("Down"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    for (QPushButton* b : {up_, down_, close})
        b->setAutoDefault(false);
    connect(up_, &QPushButton::clicked, this, [this] { moveRow(table_->currentRow(), -1); });
    connect(down_, &QPushButton::clicked, this, [this] { moveRow(table_->currentRow(), 1); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* side = new QVBoxLayout;
    side->addWidget(up_);
    side->addWidget(down_);
    side->addStretch();
    side->addWidget(close);
    auto* l = new QHBoxLayout(this);
    l->addWidget(table_, 1);
    l->addLayout(side);
    // The height starts at 60 and grows 19 pixels per column, capped at 480: 10 columns give 250,
    // and 24 columns would give 516, so 480.
    resize(640, std::min(480, 60 + 19 * grid_.columnCount()));
    // With no columns there is no current row, and updateButtons then disables both buttons.
    table_->setCurrentCell(0, CaptionCol);
    updateButtons();

    // Space and Enter act on the caption and visible cells as a double click does.
    struct Keys : QObject {
        TfDBGridFieldsSetup* w;
        explicit Keys(TfDBGridFieldsSetup* w) : QObject(w), w(w) {}
        // Installed after the earlier filter, this one runs first. It takes Space and Enter in the
        // caption and visible columns, so the table never sees them as keys. All other keys and
        // columns pass on.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::KeyPress) return false;
            const int k = static_cast<QKeyEvent*>(e)->key();
            const int c = w->table()->currentColumn();
            if ((k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) &&
                (c == CaptionCol || c == VisibleCol)) {
                w->activateCell(w->table()->currentRow(), c);
                return true;
            }
            return false;
        }
    };
    table_->installEventFilter(new Keys(this));
}

void TfDBGridFieldsSetup::fillRow(int r) {
    filling_ = true;
    GridColumn& c = grid_.column(r);
    auto item = [](const QString& t, bool editable) {
        auto* i = new QTableWidgetItem(t);
        if (!editable) i->setFlags(i->flags() & ~Qt::ItemIsEditable);
        return i;
    };
    int width = c.width();
    if (!c.visible() && c.field() >= 0 && grid_.dataSet()) {
        // A hidden column shows the width its field would take.
        const data::FieldDef& d = grid_.dataSet()->field(c.field());
        // For example, a field size of 10 with a '0' advance of 7 pixels shows 70. A field whose
        // size is not positive keeps the column's own width.
        width = d.size > 0 ? d.size * grid_.fontMetrics().horizontalAdvance(QLatin1Char('0'))
                           : c.width();
    }
    table_->setItem(r, FieldCol, item(fieldDisplayName(grid_, c), false));
    table_->setItem(r, CaptionCol, item(c.captionText(), false));
    // Of the four items, only the width item is editable.
    table_->setItem(r, WidthCol, item(QString::number(width), true));
    table_->setItem(r, VisibleCol,
                    item(c.visible() ? QStringLiteral("1") : QStringLiteral("0"), false));
    filling_ = false;
}

void TfDBGridFieldsSetup::activateCell(int row, int col) {
    if (row < 0 || row >= grid_.columnCount()) return;
    if (col == VisibleCol) {
        GridColumn& c = grid_.column(row);
        // Visibility flips in the grid at once. The row is then refilled so that its check and its
        // shown width follow.
        c.setVisible(!c.visible());
        fillRow(row);
    } else if (col == CaptionCol) {
        TfChangeTitle d(grid_, row, this);
        // The row is refilled only on OK, because the caption dialog has already written the
        // column itself.
        if ((runTitle_ ? runTitle_(d) : d.exec()) == QDialog::Accepted) fillRow(row);
    }
}

void TfDBGridFieldsSetup::setWidthText(int row, const QString& text) {
    bool ok = false;
    const int w = text.trimmed().toInt(&ok);
    // Blank or non-numeric text sets the width to 0.
    grid_.column(row).setWidth(ok ? w : 0);
}

void TfDBGridFieldsSetup::moveRow(int row, int delta) {
    const int to = row + delta;
    // An out-of-range source or target does nothing. Up on the first row and Down on the last are
    // no-ops even when called directly.
    if (row < 0 || to < 0 || to >= grid_.columnCount()) return;
    const int col = table_->currentColumn();
    grid_.moveColumn(row, to);
    // Only the source and target rows are refilled, as suits a one-step move like the buttons
    // make.
    fillRow(row);
    fillRow(to);
    // The selection follows the moved column. It keeps the current table column, or uses the
    // caption column when there is none.
    table_->setCurrentCell(to, col < 0 ? CaptionCol : col);
    updateButtons();
}

void TfDBGridFieldsSetup::updateButtons() {
    const int r = table_->currentRow();
    up_->setEnabled(r >= 1);
    // Up needs a row above the current one, and Down needs a row below it.
    down_->setEnabled(r >= 0 && r < grid_.columnCount() - 1);
}

}  // namespace zentra::grid
