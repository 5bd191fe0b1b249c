/*
 * Implements the filter window. TfMultiFilter holds the switch buttons and the close-on-run
 * option. FilterList draws the rows of GridServices::filterRows() as a grid of five cells and
 * edits them in place. The rows belong to the services, and the list reads and writes them
 * directly, so a stored condition or value is already there for the next build of the SQL
 * condition. An editor is a child widget opened only by openEditor and taken down only by
 * closeEditor, which writes its value back into the row; editorChanged then lets the window
 * refresh its buttons. Switching the filter first builds the condition from the rows and flips the
 * filter only if that build succeeds.
 */
#include "filter_window.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "grid_services.h"

namespace zentra::grid {

namespace {

// Decodes the UTF-8 std::string fields (captions, values, pick-list texts) for Qt.
QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Kept in the same order as the enum (None = 0 … Between = 4) and as the condition drop-down. A
// combo index is used directly as an index here, and a condition cast to int gives its combo
// index.
constexpr FilterCondition kConditions[] = {FilterCondition::None, FilterCondition::Equal,
                                           FilterCondition::NotEqual, FilterCondition::Contains,
                                           FilterCondition::Between};

// The position of a pick-list value ("0": none) as a number.
int position(const std::string& v) {
    // Text that does not parse as an integer reads as 0, meaning no item. For example, "" or "abc"
    // gives 0, and "3" gives 3.
    bool ok = false;
    const int p = QString::fromStdString(v).toInt(&ok);
    return ok ? p : 0;
}

}  // namespace

// Qt::Tool makes this a tool window over its parent rather than an ordinary dialog.
TfMultiFilter::TfMultiFilter(GridServices& services, QWidget* parent)
    : QDialog(parent, Qt::Tool), svc_(services) {
    setWindowTitle(QStringLiteral("Фильтрация данных"));
    list_ = new FilterList(*this);
    on_ = new QPushButton(QStringLiteral("Включить"));
    off_ = new QPushButton(QStringLiteral("Выключить"));
    close_ = new QPushButton(QStringLiteral("Закрыть"));
    closeOnRun_ = new QCheckBox(QStringLiteral("Закрывать при запуске"));
    closeOnRun_->setChecked(true);
    // The buttons never take the focus, so keys keep going to the list and to this window's F4/Esc
    // handling. Without autoDefault, Enter clicks no button and opens a cell editor instead.
    for (QPushButton* b : {on_, off_, close_}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    // Both buttons run the same handler, which picks the direction from the current filter state.
    connect(on_, &QPushButton::clicked, this, [this] { aSwitchExecute(); });
    connect(off_, &QPushButton::clicked, this, [this] { aSwitchExecute(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::hide);
    // The Close button's enabled state follows the open editor, so every open and close of an
    // editor refreshes the buttons.
    connect(list_, &FilterList::editorChanged, this, [this] { updateActions(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(closeOnRun_);
    buttons->addStretch();
    buttons->addWidget(on_);
    buttons->addWidget(off_);
    buttons->addWidget(close_);
    auto* bottom = new QWidget;
    bottom->setLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_, 1);
    layout->addWidget(bottom);

    // Fits every row plus its one-pixel line, plus the button strip, capped at half the screen.
    // For example, 6 rows 18 px high with a 40 px strip give 40 + 19 * 6 + 2 = 156.
    int h = bottom->sizeHint().height() + (list_->rowHeight() + 1) * list_->rowCount() + 2;
    if (const QScreen* s = screen()) h = std::min(h, s->availableGeometry().height() / 2);
    resize(list_->totalWidth() + 2, h);
    updateActions();
}

// F4 is the shortcut of whichever action is enabled; Esc closes (hides) the window unless an
// editor is open, which takes Esc itself.
void TfMultiFilter::keyPressEvent(QKeyEvent* e) {
    // Only plain F4 switches; F4 with a modifier goes on to QDialog.
    if (e->key() == Qt::Key_F4 && e->modifiers() == Qt::NoModifier) {
        aSwitchExecute();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        // Close is disabled while an editor is open, so Esc then does nothing here; the editor's
        // event filter has already taken its own Esc.
        if (close_->isEnabled()) hide();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfMultiFilter::aSwitchExecute() {
    const bool active = svc_.filterActive();
    // The matching button's enabled state is the guard. For example, with the filter off and every
    // row at "нет условия", F4 does nothing.
    if (active ? !off_->isEnabled() : !on_->isEnabled()) return;
    // Stores an open editor's value first, so it takes part in the build.
    list_->closeEditor();
    try {
        // The condition is rebuilt even when switching off. A build that throws leaves both the
        // stored condition and the active flag unchanged.
        svc_.setFilterFromRows();
    } catch (const std::exception& e) {
        // A value that is not a number or a date: said, and the filter stays as it is.
        svc_.ui().ShowError(e.what());
        return;
    }
    svc_.setFilterActive(!active);
    list_->update();
    updateActions();
    // Hides only after switching on; switching off keeps the window open.
    if (closeOnRun_->isChecked() && svc_.filterActive()) hide();
}

void TfMultiFilter::updateActions() {
    // On needs the filter off and at least one row with a condition. Off needs only the filter on.
    bool any = false;
    for (const FilterRow& r : svc_.filterRows())
        any = any || r.condition != FilterCondition::None;
    const bool active = svc_.filterActive();
    on_->setEnabled(!active && any);
    off_->setEnabled(active);
    // Disabled while an editor is open; this also stops the window's Esc from hiding it.
    close_->setEnabled(!list_->editor());
    // Repaints the list because every cell's editability depends on the active flag.
    list_->update();
}

FilterList::FilterList(TfMultiFilter& window) : QWidget(&window), w_(window) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(totalWidth());
}

int FilterList::conditionWidth() const {
    // Measured on the widest condition caption plus 8 pixels, so the result changes with the
    // widget's font.
    return std::max(kConditionWidth,
                    fontMetrics().horizontalAdvance(QStringLiteral("в промежутке")) + 8);
}

int FilterList::totalWidth() const {
    // Adds the five column widths and the one-pixel gap that cellRect leaves after each column.
    // For example, with a condition width of 78: 170 + 78 + 125 + 30 + 125 + 5 = 533.
    return kCaptionWidth + conditionWidth() + 2 * kValueWidth + kToWidth + 5;
}

int FilterList::rowHeight() const {
    // At least 18 pixels; otherwise the font height plus 4.
    return std::max(18, fontMetrics().height() + 4);
}

int FilterList::rowCount() const {
    return static_cast<int>(w_.services().filterRows().size());
}

QRect FilterList::cellRect(int row, int col) const {
    const int widths[] = {kCaptionWidth, conditionWidth(), kValueWidth, kToWidth, kValueWidth};
    // Every cell is followed by a one-pixel gap, both across and down. For example, with a
    // condition width of 78 and rows 18 high, cell (2, Value1Col) starts at x = 171 + 79 = 250 and
    // y = 2 * 19 = 38.
    int x = 0;
    for (int c = 0; c < col; ++c)
        x += widths[c] + 1;
    return QRect(x, row * (rowHeight() + 1), widths[col], rowHeight());
}

int FilterList::columnAt(int x) const {
    for (int c = CaptionCol; c <= Value2Col; ++c) {
        const QRect r = cellRect(0, c);
        // Counts the one-pixel gap after a cell as part of that cell, so a click on a separator
        // still hits a column. Past the last column it returns -1.
        if (x >= r.left() && x <= r.right() + 1) return c;
    }
    return -1;
}

void FilterList::setCurrent(int row, int col) {
    // Out-of-range moves are ignored, so arrows at an edge simply stop.
    if (row < 0 || row >= rowCount() || col < CaptionCol || col > Value2Col) return;
    row_ = row;
    col_ = col;
    update();
}

bool FilterList::editable(int row, int col) const {
    // While the filter is on, no cell is editable. Otherwise the condition can always be edited,
    // the first value only when a condition is chosen, and the second only for Between.
    if (w_.services().filterActive() || row < 0 || row >= rowCount()) return false;
    const FilterRow& r = w_.services().filterRows()[static_cast<size_t>(row)];
    switch (col) {
        case ConditionCol:
            return true;
        case Value1Col:
            return r.condition != FilterCondition::None;
        case Value2Col:
            return r.condition == FilterCondition::Between;
        default:
            return false;
    }
}

QString FilterList::cellText(int row, int col) const {
    const FilterRow& r = w_.services().filterRows()[static_cast<size_t>(row)];
    auto value = [&](const std::string& v) {
        // Typed values show as stored. Pick-list values show the item's displayText; position 0 or
        // one out of range shows as no condition.
        if (!r.column.pickList) return utf8(v);
        const int p = position(v);
        if (p < 1 || p > r.column.pickList->size()) return QStringLiteral("нет условия");
        return utf8(r.column.pickList->at(p - 1).displayText);
    };
    switch (col) {
        case CaptionCol:
            return utf8(r.column.caption);
        case ConditionCol:
            return utf8(FilterConditionCaption(r.condition));
        case Value1Col:
            return value(r.value1);
        case ToCol:
            // "до" appears only for Between, like the second value.
            return r.condition == FilterCondition::Between ? QStringLiteral("до") : QString();
        case Value2Col:
            return value(r.value2);
    }
    return {};
}

// Editable cells on white (condition and "до" in red, values in black), the rest in button
// face with grey text; the current cell framed.
void FilterList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colors::kButtonFace);
    for (int row = 0; row < rowCount(); ++row) {
        for (int col = CaptionCol; col <= Value2Col; ++col) {
            const QRect r = cellRect(row, col);
            const bool edit =
                col == ToCol ? editable(row, Value2Col) : col != CaptionCol && editable(row, col);
            if (col == CaptionCol) {
                p.fillRect(r, colors::kButtonFace);
                p.setPen(Qt::black);
            } else if (edit) {
                p.fillRect(r, colors::kWindow);
                p.setPen(col == ConditionCol || col == ToCol ? QColor(Qt::red) : QColor(Qt::black));
            } else {
                p.fillRect(r, colors::kButtonFace);
                p.setPen(colors::kButtonShadow);
            }
            const int indent = col == CaptionCol ? 5 : 3;
            // Text is cut with an ellipsis to fit between the indent and a 2-pixel right margin.
            p.drawText(r.adjusted(indent, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       fontMetrics().elidedText(cellText(row, col), Qt::ElideRight,
                                                r.width() - indent - 2));
            // The dotted frame is drawn only while the list has the focus.
            if (row == row_ && col == col_ && hasFocus()) {
                p.setPen(QPen(colors::kHighlight, 1, Qt::DotLine));
                p.drawRect(r.adjusted(0, 0, -1, -1));
            }
        }
    }
    p.setPen(colors::kButtonShadow);
    // Draws a line in the gap below each row. The first one, at y = -1, lies above the widget;
    // there are rowCount() + 1 lines in all.
    for (int row = 0; row <= rowCount(); ++row) {
        const int y = row * (rowHeight() + 1) - 1;
        p.drawLine(0, y, totalWidth(), y);
    }
}

void FilterList::mousePressEvent(QMouseEvent* e) {
    // The row comes from y divided by the row pitch. A click below the last row gives a row past
    // the end and is ignored.
    const int row = e->position().toPoint().y() / (rowHeight() + 1);
    const int col = columnAt(e->position().toPoint().x());
    // Any click stores and closes an open editor first, even a click on the same cell.
    if (editor_) closeEditor();
    // A click on "до" makes the second value current. With the arrow keys below, the current cell
    // skips the "до" column the same way.
    if (col >= 0 && row < rowCount()) setCurrent(row, col == ToCol ? Value2Col : col);
}

void FilterList::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e);
    // The caption cell never opens an editor. openEditor also refuses a cell that is not editable.
    if (columnAt(e->position().toPoint().x()) != CaptionCol) openEditor();
}

void FilterList::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2:
            openEditor();
            return;
        case Qt::Key_Up:
            setCurrent(row_ - 1, col_);
            return;
        case Qt::Key_Down:
            setCurrent(row_ + 1, col_);
            return;
        case Qt::Key_Left:
            setCurrent(row_, col_ == Value2Col ? Value1Col : col_ - 1);
            return;
        case Qt::Key_Right:
        case Qt::Key_Tab:
            setCurrent(row_, col_ == Value1Col ? Value2Col : col_ + 1);
            return;
        default:
            e->ignore();  // F4 and Esc go to the window
    }
}

void FilterList::openEditor() {
    // Only one editor at a time, and only on an editable cell.
    if (editor_ || !editable(row_, col_)) return;
    FilterRow& r = w_.services().filterRows()[static_cast<size_t>(row_)];
    const QRect cell = cellRect(row_, col_);
    QWidget* ed = nullptr;
    if (col_ == ConditionCol) {
        auto* box = new QComboBox(this);
        for (FilterCondition c : kConditions)
            box->addItem(utf8(FilterConditionCaption(c)));
        // The condition's enum value is its combo index (see kConditions).
        box->setCurrentIndex(static_cast<int>(r.condition));
        // A chosen condition is stored at once.
        connect(box, &QComboBox::activated, this, [this, box](int index) {
            // Uses editRow_, the row fixed when this editor opened, and then returns the focus to
            // the box so the editor stays open.
            storeCondition(editRow_, index);
            box->setFocus();
        });
        ed = box;
    } else if (r.column.pickList) {
        auto* box = new QComboBox(this);
        // Item 0 stands for no condition, so a combo index equals the stored 1-based position.
        box->addItem(QStringLiteral("нет условия"));
        for (const PickListItem& it : r.column.pickList->items())
            box->addItem(utf8(it.pickListText));
        const int p = position(col_ == Value1Col ? r.value1 : r.value2);
        // A stored position out of range opens the box at "нет условия".
        box->setCurrentIndex(p >= 0 && p <= r.column.pickList->size() ? p : 0);
        ed = box;
    } else {
        auto* edit = new QLineEdit(this);
        // The grid column of this filter row supplies the edit mask for mask-text and date-time
        // columns; other columns take free text.
        const GridColumn& gc = w_.services().filterRowColumn(static_cast<size_t>(row_));
        if (gc.columnType == ColumnType::MaskText || gc.columnType == ColumnType::DateTime)
            edit->setInputMask(gc.editMask);
        edit->setText(utf8(col_ == Value1Col ? r.value1 : r.value2));
        edit->selectAll();
        edit->setFixedWidth(kValueWidth);
        ed = edit;
    }
    // Recorded before the editor shows, so closeEditor and the combo's handler write to the cell
    // that was opened.
    editRow_ = row_;
    editCol_ = col_;
    ed->setGeometry(QRect(cell.left(), cell.top(), cell.width(), cell.height()));
    // The filter sees the editor's keys and its loss of focus.
    ed->installEventFilter(this);
    // editor_ is a QPointer, so it reads as null if the widget is destroyed elsewhere.
    editor_ = ed;
    ed->show();
    ed->setFocus();
    emit editorChanged();
}

// Conditions other than "нет условия" take the current record's value where none is set;
// "нет условия" empties both values.
void FilterList::storeCondition(int row, int index) {
    // Indexes outside the five conditions are ignored.
    if (row < 0 || row >= rowCount() || index < 0 || index > 4) return;
    FilterRow& r = w_.services().filterRows()[static_cast<size_t>(row)];
    r.condition = kConditions[index];
    // The empty value is "0" for pick lists and the empty string for typed columns.
    const std::string none = r.column.pickList ? "0" : "";
    if (r.condition == FilterCondition::None) {
        r.value1 = r.value2 = none;
    } else {
        auto current = [&]() -> std::string {
            // Takes the current record's edit text for the row's field. With no open, non-empty
            // data set or no field, it gives the empty value. For a pick list it gives the 1-based
            // position of the item whose store value matches; for example, a match at index 2
            // gives "3".
            data::DataSet* ds = w_.services().grid().dataSet();
            const int f = w_.services().filterRowColumn(static_cast<size_t>(row)).field();
            if (!ds || !ds->isOpen() || ds->isEmpty() || f < 0) return none;
            const std::string t = ds->editText(f);
            if (!r.column.pickList) return t;
            return std::to_string(r.column.pickList->indexOfStoreValue(t) + 1);
        };
        // Only empty values are filled, so values typed before a condition change survive. The
        // second value is filled only for Between.
        if (r.value1 == none || r.value1.empty()) r.value1 = current();
        if (r.condition == FilterCondition::Between && (r.value2 == none || r.value2.empty()))
            r.value2 = current();
    }
    update();
    // The On button depends on whether any row has a condition.
    w_.updateActions();
}

void FilterList::closeEditor() {
    // A close that starts again while this one is running returns at once.
    if (!editor_ || closing_) return;
    closing_ = true;
    QWidget* ed = editor_;
    FilterRow& r = w_.services().filterRows()[static_cast<size_t>(editRow_)];
    if (editCol_ == ConditionCol) {
        storeCondition(editRow_, static_cast<QComboBox*>(ed)->currentIndex());
    } else {
        std::string v;
        // For pick lists the combo index is the stored position, where 0 means none.
        if (auto* box = qobject_cast<QComboBox*>(ed))
            v = std::to_string(box->currentIndex());
        else
            v = static_cast<QLineEdit*>(ed)->text().toStdString();
        (editCol_ == Value1Col ? r.value1 : r.value2) = v;
    }
    // Cleared before the editor is hidden, so any focus-out or queued close that follows finds no
    // editor and returns.
    editor_ = nullptr;
    ed->removeEventFilter(this);
    ed->hide();
    // Deleted later rather than now, because this can run from inside the editor's own key
    // handling.
    ed->deleteLater();
    closing_ = false;
    // The focus goes back to the list so arrows and Enter work again.
    setFocus();
    update();
    emit editorChanged();
}

// Enter, Esc and leaving the editor store its value and close it.
bool FilterList::eventFilter(QObject* o, QEvent* e) {
    // Looks only at events of the editor that is open now.
    if (o == editor_) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ||
                k->key() == Qt::Key_Escape) {
                closeEditor();
                // The key is consumed, so Esc does not also reach the window and hide it.
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            auto* combo = qobject_cast<QComboBox*>(editor_);
            // The drop-down of a combo box takes the focus while it is open.
            if (!(combo && combo->view() && combo->view()->isVisible()))
                QMetaObject::invokeMethod(
                    this, [this] { closeEditor(); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace zentra::grid
