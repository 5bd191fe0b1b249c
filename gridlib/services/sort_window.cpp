/*
 * Runs the grid's sort dialog on top of GridServices. The constructor lists the grid columns that
 * have activeSort, then lays out a header, a SortList and a button row. toggleRow and flipRow
 * write sortOrder and sortTopToBottom straight into the grid's columns, and both are refused while
 * svc_.sorted() is true. aOnExecute and aOffExecute switch that flag. updateActions must follow
 * every such change, because it decides which buttons are enabled and whether the list is enabled,
 * and it repaints the list.
 */
#include "sort_window.h"

#include <qdrawutil.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "grid_resources.h"
#include "grid_services.h"
#include "sort_list.h"

namespace zentra::grid {

TfGridSort::TfGridSort(GridServices& services, QWidget* parent) : QDialog(parent), svc_(services) {
    setWindowTitle(QStringLiteral("Сортировка"));
    DBGridEx& g = svc_.grid();
    // listed_ holds grid column indexes in column order; list row i stands for grid column
    // listed_[i].
    for (int i = 0; i < g.columnCount(); ++i)
        if (g.column(i).activeSort) listed_.push_back(i);

    auto* header = new QLabel(QStringLiteral("Сортировка данных"));
    QFont hf = header->font();
    hf.setBold(true);
    header->setFont(hf);
    header->setContentsMargins(8, 6, 8, 6);
    header->setAutoFillBackground(true);
    header->setStyleSheet(QStringLiteral("background: white;"));

    list_ = new SortList(*this);

    on_ = new QPushButton(QStringLiteral("Включить"));
    on_->setToolTip(QStringLiteral("Включить сортировку"));
    off_ = new QPushButton(QStringLiteral("Выключить"));
    off_->setToolTip(QStringLiteral("Выключить сортировку"));
    close_ = new QPushButton(QStringLiteral("Закрыть"));
    closeOnRun_ = new QCheckBox(QStringLiteral("Закрывать при запуске"));
    closeOnRun_->setChecked(true);
    // With autoDefault off, a focused button does not become the dialog's default button, so Enter
    // is left to the list.
    for (QPushButton* b : {on_, off_, close_})
        b->setAutoDefault(false);
    connect(on_, &QPushButton::clicked, this, [this] { aOnExecute(); });
    connect(off_, &QPushButton::clicked, this, [this] { aOffExecute(); });
    // Close only rejects the dialog and leaves the sorted state unchanged.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    // F5 runs whichever of the two actions is enabled.
    f5On_ = new QAction(this);
    f5On_->setShortcut(Qt::Key_F5);
    // The lambda checks On first, so when the sort is off F5 turns it on, and when it is on F5
    // turns it off.
    connect(f5On_, &QAction::triggered, this, [this] {
        if (on_->isEnabled())
            aOnExecute();
        else if (off_->isEnabled())
            aOffExecute();
    });
    addAction(f5On_);
    f5Off_ = nullptr;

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
    layout->addWidget(header);
    layout->addWidget(list_, 1);
    layout->addWidget(bottom);

    // As tall as the list needs, at most half the screen.
    const int panels = header->sizeHint().height() + bottom->sizeHint().height();
    // Ten listed columns give 10·17 = 170 pixels plus the header, the button row and 4 pixels of
    // frame.
    int h = static_cast<int>(listed_.size()) * SortList::kRowStep + panels + 4;
    // screen() can be null before the dialog is shown; the half-screen cap then does not apply.
    if (const QScreen* s = screen()) h = std::min(h, s->availableGeometry().height() / 2);
    // kWidth is 16 + 250 + 18 + 3 = 287, so the dialog is 291 wide.
    resize(SortList::kWidth + 4, h);
    updateActions();
}

void TfGridSort::toggleRow(int row) {
    if (svc_.sorted() || row < 0 || row >= static_cast<int>(listed_.size())) return;
    DBGridEx& g = svc_.grid();
    // Orders are copied out in list order so that ToggleSortPosition can renumber them together.
    // For example, {1, 2, 3} with row 1 toggled becomes {1, -1, 2}. The results are then written
    // back to the same columns.
    std::vector<int> orders;
    for (int c : listed_)
        orders.push_back(g.column(c).sortOrder);
    ToggleSortPosition(orders, static_cast<size_t>(row));
    for (size_t i = 0; i < listed_.size(); ++i)
        g.column(listed_[i]).sortOrder = orders[i];
    list_->update();
    // Whether On can be enabled depends on some order being positive, which a toggle can change.
    updateActions();
}

void TfGridSort::flipRow(int row) {
    if (svc_.sorted() || row < 0 || row >= static_cast<int>(listed_.size())) return;
    GridColumn& c = svc_.grid().column(listed_[static_cast<size_t>(row)]);
    // Direction does not affect button state, so only a repaint is needed.
    c.sortTopToBottom = !c.sortTopToBottom;
    list_->update();
}

void TfGridSort::aOnExecute() {
    // The guard matters for direct calls: when the sort is already on, or no column has a positive
    // position, nothing happens.
    if (!on_->isEnabled()) return;
    svc_.setSorted(true);
    updateActions();
    // The dialog closes only if the flag reads true after setSorted and the close-on-run box is
    // checked.
    if (closeOnRun_->isChecked() && svc_.sorted()) accept();
}

void TfGridSort::aOffExecute() {
    if (!off_->isEnabled()) return;
    svc_.setSorted(false);
    updateActions();
    // updateActions has just re-enabled the list, so focus goes back to it for keyboard editing.
    list_->setFocus();
}

void TfGridSort::updateActions() {
    bool any = false;
    // On is offered only if at least one listed column has a positive position; an empty list
    // leaves it off.
    for (int c : listed_)
        any = any || svc_.grid().column(c).sortOrder > 0;
    on_->setEnabled(!svc_.sorted() && any);
    off_->setEnabled(svc_.sorted());
    list_->setEnabled(!svc_.sorted());
    list_->update();
}

}  // namespace zentra::grid
