/*
 * Draws the sort window's list and turns mouse and key input into row actions. Each row is one
 * entry of the window's listed() columns, read fresh from the grid on every paint. The selected
 * row index is kept here. Putting a row into the sort or flipping its direction is passed to
 * TfGridSort, which changes the grid column and repaints this list. rowAt maps a y coordinate to a
 * row through kRowStep, which is one row plus its one-pixel grid line.
 */
#include "sort_list.h"

#include <qdrawutil.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "grid_resources.h"
#include "grid_services.h"
#include "sort_window.h"

namespace zentra::grid {

// Mouse tracking makes mouseMoveEvent fire with no button held, so hovering moves the selection.
// StrongFocus lets Space, Enter and the arrow keys reach keyPressEvent.
SortList::SortList(TfGridSort& window) : QWidget(&window), w_(window) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(kWidth);
}

// With kRowStep 17, y = 40 gives row 2 if at least three columns are listed. The y >= 0 test is
// needed because integer division truncates toward zero: y = -5 would otherwise give row 0.
int SortList::rowAt(int y) const {
    const int r = y / kRowStep;
    return y >= 0 && r < static_cast<int>(w_.listed().size()) ? r : -1;
}

void SortList::setSelectedRow(int row) {
    // Out-of-range rows are ignored, so Up on row 0 (row -1) and Down on the last row leave the
    // selection where it is. Re-selecting the current row skips the repaint.
    if (row < 0 || row >= static_cast<int>(w_.listed().size()) || row == selected_) return;
    selected_ = row;
    update();
}

// Position (bold, dark blue, centred; a sunken cell off the selected row), caption (highlighted
// on the selected row) and direction glyph; everything grey while the sort is on.
void SortList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colors::kWindow);
    // updateActions disables the list while the SQL sort is on, so this flag picks the grey
    // colours.
    const bool on = isEnabled();
    DBGridEx& g = w_.services().grid();
    QPalette pal;
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Dark, colors::kButtonShadow);
    pal.setColor(QPalette::Mid, colors::kButtonShadow);
    QFont bold = font();
    bold.setBold(true);
    // Row i starts at y = 17·i. The position cell covers x 0..15, the caption starts at 17 and is
    // 250 wide, and the glyph cell starts at 268 and is 18 wide.
    for (size_t i = 0; i < w_.listed().size(); ++i) {
        const GridColumn& c = g.column(w_.listed()[i]);
        const int top = static_cast<int>(i) * kRowStep;
        const bool sel = static_cast<int>(i) == selected_;
        const QRect pos(0, top, kPosWidth, kRowHeight);
        const QRect cap(kPosWidth + 1, top, kCaptionWidth, kRowHeight);
        const QRect glyph(kPosWidth + kCaptionWidth + 2, top, kGlyphWidth, kRowHeight);
        p.fillRect(pos, colors::kButtonFace);
        if (!sel) qDrawShadePanel(&p, pos, pal, true, 1);
        // Only a positive sortOrder is printed; 0 and negative values both leave the position cell
        // empty.
        if (c.sortOrder > 0) {
            p.setFont(bold);
            p.setPen(on ? QColor(0, 0, 128) : colors::kButtonShadow);
            p.drawText(pos, Qt::AlignCenter, QString::number(c.sortOrder));
        }
        p.setFont(font());
        if (sel && on) {
            p.fillRect(cap, colors::kHighlight);
            p.setPen(colors::kHighlightText);
        } else {
            p.setPen(on ? QColor(Qt::black) : colors::kButtonShadow);
        }
        p.drawText(cap.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, serviceCaption(c));
        const QPixmap& pm =
            gridBitmap(c.sortTopToBottom ? GridBitmap::SortInc : GridBitmap::SortDec);
        // The pixmap has no disabled form, so it is dimmed through opacity and then reset so later
        // drawing is not faded.
        p.setOpacity(on ? 1.0 : 0.4);
        p.drawPixmap(glyph.center().x() - pm.width() / 2, glyph.center().y() - pm.height() / 2, pm);
        p.setOpacity(1.0);
        p.setPen(colors::kButtonShadow);
        // The line is drawn in the extra pixel between kRowHeight and kRowStep, under each row.
        p.drawLine(0, top + kRowHeight, width(), top + kRowHeight);
    }
}

void SortList::mouseMoveEvent(QMouseEvent* e) {
    if (isEnabled()) setSelectedRow(rowAt(e->position().toPoint().y()));
}

void SortList::mousePressEvent(QMouseEvent* e) {
    const int row = rowAt(e->position().toPoint().y());
    // Only a left click on an existing row acts, and it selects that row first so the highlight
    // matches the row that changes.
    if (row < 0 || e->button() != Qt::LeftButton) return;
    setSelectedRow(row);
    // With kGlyphX 267, x = 100 toggles the column in the sort and x = 270 flips its direction.
    if (e->position().x() < kGlyphX)
        w_.toggleRow(row);
    else
        w_.flipRow(row);
}

void SortList::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Space:
            // selected_ is passed unchecked; toggleRow and flipRow reject rows outside listed(),
            // so an empty list does nothing here.
            w_.toggleRow(selected_);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            w_.flipRow(selected_);
            break;
        case Qt::Key_Up:
            setSelectedRow(selected_ - 1);
            break;
        case Qt::Key_Down:
            setSelectedRow(selected_ + 1);
            break;
        default:
            // Keys not handled here go to the base class, which passes them on to the parent
            // dialog.
            QWidget::keyPressEvent(e);
    }
}

}  // namespace zentra::grid
