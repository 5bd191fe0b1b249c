/*
 * Paints, scrolls, navigates and edits the sheet over the grid it was given, and defines the
 * nested column and row headers. The scroll position is kept as the first visible column and row
 * (leftCol_, topRow_), copied from the scroll bars, whose values count columns and rows rather
 * than pixels. colX and rowY measure cell edges from that position, and CellRect, CellAt,
 * ensureVisible and the headers all build on those measurements. The selection lives in the grid
 * itself (ActiveCol/Row, SelStart/End, SelExtending, SelRows, SelectedBlocks); key, mouse and
 * header handlers change it and then call cellEntered. Content changes go through contentChanged,
 * which marks the cached image dirty so that paintEvent redraws it through the canvas before
 * drawing the selection and the current-cell frame on a copy.
 */
#include "sheet_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "document/cell_ref.h"
#include "document/view/cell_painter.h"
#include "document/view/sheet_navigation.h"
#include "sheet_commands_state.h"
#include "text/cp1251.h"

namespace zentra::report {

namespace {

// Upper bound of column and row indices: header loops may run up to it, while scroll positions,
// CellAt and navigation stop one short at kMaxIndex - 1.
constexpr int kMaxIndex = 65535;
// Pixels on either side of a header edge within which a press starts a resize and the cursor
// becomes a splitter.
constexpr int kSplitterZone = 5;
// Margin kept from the viewport's right and bottom: ensureVisible scrolls once a cell's far edge
// comes within this many pixels of them.
constexpr int kEdgeScrollZone = 20;

// Where a header edge drag started.
struct Drag {
    // True from a press on an edge until the mouse is released.
    bool active = false;
    int index = 0;  // column or row being resized
    int start = 0;  // its left (top) edge in header coordinates
};

}  // namespace

// The column header (letters and numbers) or the row header (row numbers): marks the current
// column or row, hidden ones and whole-row selections; resizes by dragging an edge; the row
// header selects whole rows.
class TSheetWidget::Header : public QWidget {
  public:
    // Mouse tracking delivers moves with no button held, so the cursor can change to a splitter
    // over edges.
    Header(TSheetWidget& sheet, bool columns) : QWidget(&sheet), sheet_(sheet), columns_(columns) {
        setMouseTracking(true);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const TKelvoGrid& g = sheet_.grid_;
        const QColor face = palette().color(QPalette::Button);
        p.fillRect(rect(), face);
        QFont big(QStringLiteral("Arial"));
        big.setPixelSize(13);
        QFont small = big;
        small.setPixelSize(8);
        const int extent = columns_ ? width() : height();
        int pos = 0;
        // Walks from the first visible column (row) until the header is filled or the index passes
        // kMaxIndex.
        for (int i = columns_ ? sheet_.leftCol_ : sheet_.topRow_; i <= kMaxIndex && pos < extent;
             ++i) {
            // One less than the drawn size: neighbouring cells share their border pixel. A drawn
            // width of 64 gives a 63-pixel cell, and the next cell starts 63 further on. edgeAt,
            // CellAt, colX and ensureVisible step the same way.
            const int size = (columns_ ? g.DrawnColWidth(i) : g.DrawnRowHeight(i)) - 1;
            const bool hidden = (columns_ ? g.ColWidth(i) : g.RowHeight(i)) == kHiddenSize;
            // A hidden column (row) is marked by one white line, and pos does not advance, so it
            // takes no room.
            if (hidden) {
                p.setPen(Qt::white);
                if (columns_)
                    p.drawLine(pos, 0, pos, height());
                else
                    p.drawLine(0, pos, width(), pos);
                continue;
            }
            const QRect cell =
                columns_ ? QRect(pos, 0, size, height()) : QRect(0, pos, width(), size);
            const bool current = columns_ ? i == g.ActiveCol : i == g.ActiveRow;
            // Only the row header shows whole-row selections; min and max allow a selection
            // dragged upwards.
            const bool rowSelected = !columns_ && g.SelRows &&
                                     i >= std::min(g.SelStart.Row, g.SelEnd.Row) &&
                                     i <= std::max(g.SelStart.Row, g.SelEnd.Row);
            // The selection colour wins over the white of the current column (row), which wins
            // over the button face.
            p.fillRect(cell, rowSelected ? ToQColor(kSelectionColour) : current ? Qt::white : face);
            p.setPen(Qt::gray);
            // Shrunk by one at the bottom so the frame's lower line falls inside the widget.
            p.drawRect(cell.adjusted(0, 0, 0, -1));
            big.setBold(current || rowSelected);
            p.setFont(big);
            p.setPen(Qt::black);
            // Columns are labelled by ColumnName, rows by their 1-based number.
            const QString label =
                columns_ ? QString::fromStdString(ColumnName(i)) : QString::number(i + 1);
            p.drawText(cell, Qt::AlignCenter, label);
            // The column header also prints the 1-based column number, small, in the bottom-right
            // corner.
            if (columns_) {
                p.setFont(small);
                p.drawText(cell.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignBottom,
                           QString::number(i + 1));
            }
            pos += size;
        }
        if (drag_.active) {  // the edge being dragged, inverted
            // XOR with white inverts a 3-pixel band at the dragged edge, so the band shows over
            // any face colour.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            const int e = dragEdge_;
            if (columns_)
                p.fillRect(e - 1, 0, 3, height(), Qt::white);
            else
                p.fillRect(0, e - 1, width(), 3, Qt::white);
        }
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        // A move does one of three things: resizes during an edge drag, extends a row-header
        // selection, or otherwise only sets the cursor shape.
        const int at = columns_ ? e->position().toPoint().x() : e->position().toPoint().y();
        if (drag_.active) {
            // The new size is the pointer's distance from the start of the dragged column, and
            // never less than 1. A drag started at 100 with the pointer now at 160 gives 60.
            const int size = std::max(1, at - drag_.start);
            dragEdge_ = at;
            if (columns_)
                sheet_.grid_.SetColWidth(drag_.index, size);
            else
                sheet_.grid_.SetRowHeight(drag_.index, size);
            // The grid is resized on every move, so the sheet redraws and OnChange fires while
            // dragging. Scroll ranges wait for the release.
            sheet_.contentChanged();
            if (sheet_.OnChange) sheet_.OnChange();
            return;
        }
        // selecting_ is set by a press in the row header. The selection's end moves to the
        // pointer's row in column kMaxIndex, so it keeps spanning whole rows.
        if (selecting_ && !columns_) {
            // The header's y matches the viewport's, because resizeEvent places the row header at
            // the viewport's top.
            const int row = sheet_.CellAt(QPoint(0, at)).Row;
            TKelvoGrid& g = sheet_.grid_;
            g.SelEnd = {kMaxIndex, row};
            g.ActiveRow = row;
            sheet_.viewport()->update();
            update();
            return;
        }
        int index, start;
        // Only whether an edge is near matters here; index and start are discarded.
        setCursor(edgeAt(at, index, start) ? (columns_ ? Qt::SplitHCursor : Qt::SplitVCursor)
                                           : Qt::ArrowCursor);
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // Any open editor is closed with its text kept before a resize or a row selection changes
        // the grid under it.
        sheet_.EndEditing(false);
        const int at = columns_ ? e->position().toPoint().x() : e->position().toPoint().y();
        int index, start;
        // A press near an edge starts a resize and takes precedence over selecting the row.
        if (edgeAt(at, index, start)) {
            drag_ = {true, index, start};
            dragEdge_ = at;
            return;
        }
        if (!columns_) {  // a whole row
            TKelvoGrid& g = sheet_.grid_;
            const int row = sheet_.CellAt(QPoint(0, at)).Row;
            // A whole-row selection drops earlier blocks and runs from column 0 to column
            // kMaxIndex of the pressed row.
            g.SelRows = g.SelExtending = true;
            g.SelectedBlocks.clear();
            g.SelStart = {0, row};
            g.SelEnd = {kMaxIndex, row};
            g.ActiveRow = row;
            selecting_ = true;
            sheet_.viewport()->update();
            update();
            sheet_.cellEntered();
        }
    }

    void mouseReleaseEvent(QMouseEvent*) override {
        selecting_ = false;
        if (!drag_.active) return;
        drag_.active = false;
        // Scroll ranges and the horizontal page step depend on sizes, so they are recomputed once,
        // when the drag ends.
        sheet_.updateScrollRanges();
        sheet_.contentChanged();
    }

  private:
    // True when `at` lies within the splitter zone of an edge; answers the column (row) to
    // resize and where it starts. Near the last 2 pixels of an edge followed by hidden columns
    // (rows), the last hidden one is resized, so hidden ones can be dragged open.
    bool edgeAt(int at, int& index, int& start) const {
        const TKelvoGrid& g = sheet_.grid_;
        int pos = 0;
        // Same walk as paintEvent; edge is where this column's (row's) shared border pixel lies.
        for (int i = columns_ ? sheet_.leftCol_ : sheet_.topRow_; i <= kMaxIndex; ++i) {
            const int size = (columns_ ? g.DrawnColWidth(i) : g.DrawnRowHeight(i)) - 1;
            const int edge = pos + size;
            // size > 0 stops an entry that takes no pixels from being picked for a resize.
            if (std::abs(at - edge) <= kSplitterZone && size > 0) {
                index = i;
                start = pos;
                if (at >= edge - 2) {
                    int j = i + 1;
                    while (j <= kMaxIndex &&
                           (columns_ ? g.ColWidth(j) : g.RowHeight(j)) == kHiddenSize)
                        ++j;
                    // Example: the edge at 300 is followed by hidden columns 5 and 6 after column
                    // 4. A press at 299 gives index 6 and start 300, so dragging right reopens
                    // column 6 with the dragged width.
                    if (j > i + 1) {
                        index = j - 1;
                        start = edge;
                    }
                }
                return true;
            }
            pos = edge;
            // Edges only grow further along, so once pos passes at plus the zone, none can match.
            if (pos > at + kSplitterZone) return false;
        }
        return false;
    }

    TSheetWidget& sheet_;
    bool columns_;
    Drag drag_;
    // Pointer coordinate of the edge being dragged, where paintEvent draws the inverted band.
    int dragEdge_ = 0;
    // True while a press in the row header is selecting rows; any release clears it.
    bool selecting_ = false;
};

TSheetWidget::TSheetWidget(TKelvoGrid& grid, QWidget* parent)
    : QAbstractScrollArea(parent), grid_(grid) {
    // Each constructed widget takes the next number, starting at 1, for telling clipboard blocks
    // from this view apart.
    static uint32_t nextWindowId = 1;
    windowId_ = nextWindowId++;
    // Margins leave room for the headers, which resizeEvent places in them.
    setViewportMargins(kRowHeaderWidth, kColumnHeaderHeight, 0, 0);
    colHeader_ = new Header(*this, true);
    rowHeader_ = new Header(*this, false);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the whole viewport with an image, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // One scroll step is one row (column). The vertical page is 10 rows; the horizontal page step
    // is set in updateScrollRanges.
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(10);
    horizontalScrollBar()->setSingleStep(1);
    // Default warning is a message box; the member can be replaced.
    Warn = [this](const QString& text) {
        QMessageBox::warning(this, QStringLiteral("KelvoReport"), text);
    };
    updateScrollRanges();
}

TSheetWidget::~TSheetWidget() = default;

void TSheetWidget::updateScrollRanges() {
    // Range runs to the last used column (row), capped at kMaxIndex - 1 and at least 1. For
    // example, a last column of 3 gives a range of 0 to 3.
    horizontalScrollBar()->setRange(0, std::max(1, std::min(grid_.LastCol(), kMaxIndex - 1)));
    verticalScrollBar()->setRange(0, std::max(1, std::min(grid_.LastRow(), kMaxIndex - 1)));
    // visible counts the columns from leftCol_ to the last visible one; the page step keeps one of
    // them in view. If leftCol_ is 2 and the last visible column is 9, the page step is 6.
    const int visible = LastVisibleCol(grid_, leftCol_, viewport()->width()) - leftCol_;
    horizontalScrollBar()->setPageStep(std::max(1, visible - 1));
}

void TSheetWidget::contentChanged() {
    // The headers are repainted too, since they show sizes, the current column and row, and row
    // selections.
    contentDirty_ = true;
    viewport()->update();
    colHeader_->update();
    rowHeader_->update();
}

void TSheetWidget::Invalidate() {
    updateScrollRanges();
    contentChanged();
}

void TSheetWidget::ScrollTo(int col, int row) {
    horizontalScrollBar()->setValue(col);
    verticalScrollBar()->setValue(row);
    // Set directly as well, because scrollContentsBy runs only when a bar's value actually
    // changes, and the bar clamps to its own range.
    leftCol_ = std::clamp(col, 0, kMaxIndex - 1);
    topRow_ = std::clamp(row, 0, kMaxIndex - 1);
    contentChanged();
}

void TSheetWidget::SetCurrent(int col, int row) {
    grid_.ActiveCol = col;
    grid_.ActiveRow = row;
    // Collapses any block or row selection to the single cell.
    grid_.SelExtending = grid_.SelRows = false;
    grid_.SelectedBlocks.clear();
    grid_.SelStart = grid_.SelEnd = {col, row};
    ensureVisible(col, row);
    cellEntered();
}

void TSheetWidget::SetGridLines(bool on) {
    gridLines_ = on;
    contentChanged();
}

void TSheetWidget::SetRawData(bool on) {
    rawData_ = on;
    contentChanged();
}

void TSheetWidget::SetPages(std::vector<TPrintPageData> pages) {
    pages_ = std::move(pages);
    // With hasPages_ set, paintEvent passes the page list even when it is empty.
    hasPages_ = true;
    contentChanged();
}

void TSheetWidget::scrollContentsBy(int, int) {
    // Pixel deltas are ignored: the bars' values are the first column and row. The whole image is
    // rebuilt rather than scrolled.
    leftCol_ = horizontalScrollBar()->value();
    topRow_ = verticalScrollBar()->value();
    placeEditor();
    contentChanged();
}

void TSheetWidget::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    const QRect v = viewport()->geometry();
    // Headers sit in the viewport margins, aligned with the viewport's current geometry.
    colHeader_->setGeometry(v.left(), v.top() - kColumnHeaderHeight, v.width(),
                            kColumnHeaderHeight);
    rowHeader_->setGeometry(v.left() - kRowHeaderWidth, v.top(), kRowHeaderWidth, v.height());
    updateScrollRanges();
    contentChanged();
}

double TSheetWidget::colX(int col) const {
    // Sum of widths from leftCol_ to col - 1. A column left of the view gets the negated width of
    // the columns between it and leftCol_, so its x is negative.
    return col >= leftCol_ ? SpanWidth(grid_, leftCol_, col - 1)
                           : -SpanWidth(grid_, col, leftCol_ - 1);
}

double TSheetWidget::rowY(int row) const {
    return row >= topRow_ ? SpanHeight(grid_, topRow_, row - 1)
                          : -SpanHeight(grid_, row, topRow_ - 1);
}

QRect TSheetWidget::CellRect(int col, int row) const {
    int lastCol = col, lastRow = row;
    // For a joined cell, the rectangle spans from its anchor to its LastCol and LastRow; otherwise
    // it covers the single position.
    if (const TCellData* c = grid_.FindCell(col, row)) {
        col = c->Col;
        row = c->Row;
        lastCol = c->LastCol;
        lastRow = c->LastRow;
    }
    const int x = static_cast<int>(colX(col)), y = static_cast<int>(rowY(row));
    // The bottom-right corner is the top-left of the next column and row, so the rectangle
    // includes the shared border.
    return QRect(QPoint(x, y),
                 QPoint(static_cast<int>(colX(lastCol + 1)), static_cast<int>(rowY(lastRow + 1))));
}

TCellPos TSheetWidget::CellAt(QPoint p) const {
    int c = leftCol_, r = topRow_;
    // x is the right border of column c; the walk goes on while the point lies at or beyond it.
    // With drawn widths of 64 the borders fall at 63 and 126, so x = 100 gives leftCol_ + 1.
    // Points left of or above the viewport give leftCol_ and topRow_.
    double x = grid_.DrawnColWidth(c) - 1;
    while (x <= p.x() && c < kMaxIndex - 1)
        x += grid_.DrawnColWidth(++c) - 1;
    double y = grid_.DrawnRowHeight(r) - 1;
    while (y <= p.y() && r < kMaxIndex - 1)
        y += grid_.DrawnRowHeight(++r) - 1;
    return {c, r};
}

void TSheetWidget::paintEvent(QPaintEvent*) {
    const QSize size = viewport()->size();
    // The content is rebuilt only after contentChanged or when the viewport size differs from the
    // cached image's.
    if (contentDirty_ || content_.size() != size) {
        content_ = QImage(size, QImage::Format_RGB32);
        QPainter p(&content_);
        TQtCanvas canvas(p);
        TPaintSetup setup;
        setup.Measurer = &measurer_;
        setup.Settings = &text::FormatSettings::russian();
        setup.RawData = rawData_;
        // Laid-out display texts are cached across rebuilds, so unchanged cells are not formatted
        // again.
        setup.DisplayTexts = &displayTexts_;
        // A null page list means no page edges are drawn.
        TSheetView view{leftCol_,      topRow_,    size.width(),
                        size.height(), gridLines_, hasPages_ ? &pages_ : nullptr};
        DrawSheet(canvas, grid_, view, setup);
        contentDirty_ = false;
    }
    // Drawn on a copy so the cached content stays unmarked; the selection and frame can change
    // without a rebuild.
    QImage overlay = content_;
    {
        QPainter p(&overlay);
        // Selection in mask mode: the content shows through, tinted light blue.
        if (grid_.SelExtending || grid_.SelRows) {
            std::vector<TBlock> blocks = grid_.GetSelectedBlocks();
            for (size_t i = 0; i < blocks.size(); ++i) {
                const TBlock& b = blocks[i];
                // Right and bottom are capped at the last visible column and row. A whole-row
                // block ends at kMaxIndex, and measuring to there would sum thousands of widths.
                // Left and top are raised to just off-screen for the same reason, and the
                // intersection then clips.
                const int right = std::min(b.Right, LastVisibleCol(grid_, leftCol_, size.width()));
                const int bottom =
                    std::min(b.Bottom, LastVisibleRow(grid_, topRow_, size.height()));
                QRect r(
                    QPoint(static_cast<int>(colX(std::max(b.Left, leftCol_ - 1))),
                           static_cast<int>(rowY(std::max(b.Top, topRow_ - 1)))),
                    QPoint(static_cast<int>(colX(right + 1)), static_cast<int>(rowY(bottom + 1))));
                r = r.intersected(QRect(QPoint(0, 0), size));
                // AND of colours: white content takes the selection colour, and dark text stays
                // dark, so the content shows through the tint.
                p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
                p.fillRect(r, ToQColor(kSelectionColour));
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                // The last block, the one still being extended, gets a black dotted outline;
                // earlier blocks are outlined in the selection colour.
                QPen pen(i + 1 == blocks.size() ? Qt::black : ToQColor(kSelectionColour));
                pen.setStyle(Qt::DotLine);
                p.setPen(pen);
                p.drawRect(r.adjusted(0, 0, -1, -1));
            }
        }
        // The current cell's frame, inverted so that it shows on any fill.
        const QRect cur = CellRect(grid_.ActiveCol, grid_.ActiveRow);
        // A white XOR pen inverts the pixels under it; the mitre join keeps the 3-pixel frame's
        // corners square.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        QPen pen(Qt::white, 3);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.drawRect(cur);
    }
    QPainter screen(viewport());
    screen.drawImage(0, 0, overlay);
}

void TSheetWidget::cellEntered() {
    // Headers are repainted because they bold the current column and row.
    viewport()->update();
    colHeader_->update();
    rowHeader_->update();
    if (OnCellEnter) OnCellEnter();
}

void TSheetWidget::ensureVisible(int col, int row) {
    const double width = viewport()->width() - kEdgeScrollZone;
    const double height = viewport()->height() - kEdgeScrollZone;
    int left = leftCol_, top = topRow_;
    if (col < leftCol_) {
        left = col;
    } else if (colX(col + 1) > width) {  // the column's right edge comes near the window's edge
        left = col;
        double w = grid_.DrawnColWidth(col) - 1;
        while (left > 0 && w + grid_.DrawnColWidth(left - 1) - 1 <= width)
            w += grid_.DrawnColWidth(--left) - 1;
    }
    if (row < topRow_) {
        top = row;
    } else if (rowY(row + 1) > height) {
        top = row;
        double h = grid_.DrawnRowHeight(row) - 1;
        while (top > 0 && h + grid_.DrawnRowHeight(top - 1) - 1 <= height)
            h += grid_.DrawnRowHeight(--top) - 1;
    }
    // ScrollTo is called only on a change, which avoids a needless rebuild of the content.
    if (left != leftCol_ || top != topRow_) ScrollTo(left, top);
}

void TSheetWidget::moveBy(int dCol, int dRow, bool extend) {
    // The first extending step anchors the selection at the current cell.
    if (extend && !grid_.SelExtending) {
        grid_.SelExtending = true;
        grid_.SelStart = grid_.SelEnd = {grid_.ActiveCol, grid_.ActiveRow};
    }
    const TCellPos to = StepCell(grid_, {grid_.ActiveCol, grid_.ActiveRow}, dCol, dRow);
    // Extending moves the active cell and the selection's end, and keeps SelStart. Otherwise
    // SetCurrent collapses the selection.
    if (extend) {
        grid_.ActiveCol = to.Col;
        grid_.ActiveRow = to.Row;
        grid_.SelEnd = to;
        ensureVisible(to.Col, to.Row);
        cellEntered();
    } else {
        SetCurrent(to.Col, to.Row);
    }
}

void TSheetWidget::keyPressEvent(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
        case Qt::Key_Left:
            moveBy(-1, 0, shift);
            return;
        case Qt::Key_Right:
            moveBy(1, 0, shift);
            return;
        case Qt::Key_Up:
            moveBy(0, -1, shift);
            return;
        case Qt::Key_Down:
            moveBy(0, 1, shift);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter moves down one row and never extends, even with Shift.
            moveBy(0, 1, false);
            return;
        case Qt::Key_PageDown:
        case Qt::Key_PageUp: {
            // A page is the count of visible rows from topRow_. The view scrolls by it, and the
            // current cell moves to the new top row in the same column. With topRow_ 0 and 25 rows
            // visible, PageDown makes row 25 the top and current.
            const int visible =
                std::max(1, LastVisibleRow(grid_, topRow_, viewport()->height()) - topRow_);
            const int top = std::clamp(
                topRow_ + (e->key() == Qt::Key_PageDown ? visible : -visible), 0, kMaxIndex - 1);
            ScrollTo(leftCol_, top);
            SetCurrent(grid_.ActiveCol, top);
            return;
        }
        case Qt::Key_Home:
            // Ctrl+Home goes to row 0 of the current column; plain Home goes to column 0 of the
            // current row.
            if (ctrl)
                SetCurrent(grid_.ActiveCol, 0);
            else
                SetCurrent(0, grid_.ActiveRow);
            return;
        case Qt::Key_End:
            // End goes to the last used row (with Ctrl) or column, capped at kMaxIndex - 1 and not
            // below 0.
            if (ctrl)
                SetCurrent(grid_.ActiveCol, std::max(0, std::min(grid_.LastRow(), kMaxIndex - 1)));
            else
                SetCurrent(std::max(0, std::min(grid_.LastCol(), kMaxIndex - 1)), grid_.ActiveRow);
            return;
        case Qt::Key_Delete:
            deleteSelection();
            return;
        case Qt::Key_F3:
            FindDialog();
            return;
        case Qt::Key_X:
        case Qt::Key_C:
        case Qt::Key_V:
            // Without Ctrl these letters fall through to the typing path below and start the
            // editor.
            if (!ctrl) break;
            if (grid_.SelRows) return;  // not for whole rows
            if (e->key() == Qt::Key_V)
                PasteFromClipboard();
            else
                CopyToClipboard(e->key() == Qt::Key_X);
            return;
        case Qt::Key_F2:
            StartEditing();
            return;
        default:
            break;
    }
    const QString t = e->text();
    // A printable key without Ctrl opens the editor with that character, which replaces the cell's
    // text.
    if (!t.isEmpty() && t[0].isPrint() && !ctrl) {
        StartEditing(t);
        return;
    }
    // Remaining keys go to the scroll area's own handling.
    QAbstractScrollArea::keyPressEvent(e);
}

void TSheetWidget::deleteSelection() {
    TSelectedCells cells = grid_.GetSelectedCells();
    // With no selected cells, the current cell alone is deleted.
    if (cells.empty()) cells.push_back({grid_.ActiveCol, grid_.ActiveRow});
    for (const TCellPos& p : cells)
        if (grid_.StoredCell(p.Col, p.Row)) grid_.DeleteCell(p.Col, p.Row);
    contentChanged();
    if (OnChange) OnChange();
}

void TSheetWidget::mousePressEvent(QMouseEvent* e) {
    const TCellPos at = CellAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier)) {
        // The present rectangle (or the current cell) becomes a further block.
        const TCellPos a =
            grid_.SelExtending ? grid_.SelStart : TCellPos{grid_.ActiveCol, grid_.ActiveRow};
        const TCellPos b = grid_.SelExtending ? grid_.SelEnd : a;
        grid_.SelectedBlocks.push_back({std::min(a.Col, b.Col), std::min(a.Row, b.Row),
                                        std::max(a.Col, b.Col), std::max(a.Row, b.Row)});
        // The clicked cell becomes the start of a new open block; the previous rectangle was just
        // pushed into SelectedBlocks.
        grid_.SelExtending = true;
        grid_.SelStart = grid_.SelEnd = at;
        grid_.ActiveCol = at.Col;
        grid_.ActiveRow = at.Row;
        cellEntered();
        return;
    }
    EndEditing(false);
    // A left click collapses the selection. Other buttons only move the active cell and keep the
    // selection, so a popup menu acts on it.
    if (e->button() == Qt::LeftButton)
        SetCurrent(at.Col, at.Row);
    else {
        grid_.ActiveCol = at.Col;
        grid_.ActiveRow = at.Row;
        cellEntered();
    }
}

void TSheetWidget::mouseMoveEvent(QMouseEvent* e) {
    // Ignored while the editor is open. SelStart stays where the press's SetCurrent put it.
    if (!(e->buttons() & Qt::LeftButton) || IsEditing()) return;
    const TCellPos at = CellAt(e->position().toPoint());
    // No change or repaint while the pointer stays in the same cell.
    if (at == grid_.SelEnd) return;
    grid_.SelExtending = true;
    grid_.SelEnd = at;
    grid_.ActiveCol = at.Col;
    grid_.ActiveRow = at.Row;
    cellEntered();
}

void TSheetWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    const TCellPos at = CellAt(e->position().toPoint());
    SetCurrent(at.Col, at.Row);
    StartEditing();
}

void TSheetWidget::wheelEvent(QWheelEvent* e) {
    // 120 angle units make one wheel notch, and each notch scrolls one row. Smaller deltas, as
    // from fine-grained devices, do nothing.
    const int notches = e->angleDelta().y() / 120;
    if (notches == 0) return;
    ScrollTo(leftCol_, std::clamp(topRow_ - notches, 0, kMaxIndex - 1));
}

void TSheetWidget::StartEditing(const QString& firstChar) {
    // Only one editor exists at a time.
    if (editor_) return;
    TCellHandle cell = grid_.GetActiveCell();
    // Kept so that Escape can put back the text the cell had when editing began.
    savedText_ = cell.Text();
    editor_ = new QLineEdit(viewport());
    editor_->setFrame(false);
    const TCellFormat& f = cell.Format();
    // Point size to pixels at 96 per inch: 10 pt gives about 13.3 px, matching the sheet at 100 %
    // zoom.
    editor_->setFont(ToQFont(cell.FontName(), f.FontSize * 96.0 / 72.0, f.FontStyle));
    QPalette pal = editor_->palette();
    pal.setColor(QPalette::Base, ToQColor(f.FillColor));
    pal.setColor(QPalette::Text, ToQColor(f.FontColor));
    editor_->setPalette(pal);
    // The filter lets eventFilter intercept the editor's keys and its loss of focus.
    editor_->installEventFilter(this);
    // The starting text is the fallback that editorTextEdited restores when an edit cannot be
    // encoded.
    lastGoodEditorText_ = FromCp1251(savedText_);
    editor_->setText(lastGoodEditorText_);
    connect(editor_, &QLineEdit::textEdited, this, &TSheetWidget::editorTextEdited);
    placeEditor();
    editor_->show();
    editor_->setFocus();
    if (!firstChar.isEmpty()) {
        // setText does not emit textEdited, so the typed character is passed on by hand to reach
        // the cell.
        editor_->setText(firstChar);
        editorTextEdited(firstChar);
    }
    // Caret at the end, with no text selected.
    editor_->end(false);
}

void TSheetWidget::editorTextEdited(const QString& text) {
    std::string bytes;
    try {
        // The cell stores cp1251 bytes, so each edit is encoded before it is stored; characters
        // outside that page throw EncodingError.
        bytes = text::utf16ToCp1251(text.toStdU16String());
    } catch (const text::EncodingError&) {
        // Refused rather than stored as "?": the editor goes back to the last storable text.
        const int caret = std::max(0, editor_->cursorPosition() - 1);
        editor_->setText(lastGoodEditorText_);
        editor_->setCursorPosition(std::min(caret, static_cast<int>(lastGoodEditorText_.size())));
        if (Warn)
            Warn(
                QStringLiteral("Этот символ нельзя сохранить в документе: документ хранит только "
                               "символы кодовой страницы Windows-1251."));
        return;
    }
    lastGoodEditorText_ = text;
    // Every accepted edit is written straight into the cell, so the sheet shows it live and
    // OnChange fires per keystroke.
    grid_.GetActiveCell().SetText(bytes);
    placeEditor();
    contentChanged();
    if (OnChange) OnChange();
}

void TSheetWidget::placeEditor() {
    if (!editor_) return;
    // Inset by one so the cell's top and left grid lines stay visible around the editor.
    QRect r = CellRect(grid_.ActiveCol, grid_.ActiveRow).adjusted(1, 1, 0, 0);
    // Widened to the right so that the text fits, to the edge of the column where it ends.
    const int need = editor_->fontMetrics().horizontalAdvance(editor_->text()) + 8;
    int col = grid_.ActiveCol;
    while (r.width() < need && col < kMaxIndex - 1)
        r.setRight(r.right() + grid_.DrawnColWidth(++col) - 1);
    editor_->setGeometry(r);
}

void TSheetWidget::EndEditing(bool restore) {
    if (!editor_) return;
    QLineEdit* e = editor_;
    // Cleared before anything else, so calls that arrive while closing, such as the FocusOut from
    // hiding, return at the first check.
    editor_ = nullptr;
    e->removeEventFilter(this);
    e->hide();
    // Deleted later, because this can run inside the editor's own key event via eventFilter.
    e->deleteLater();
    // Restore writes the saved bytes back over what the live edits stored.
    if (restore) grid_.GetActiveCell().SetText(savedText_);
    setFocus();
    contentChanged();
    if (OnChange) OnChange();
    cellEntered();
}

bool TSheetWidget::eventFilter(QObject* watched, QEvent* event) {
    // Return commits and moves down, and Escape restores the old text. Tab and F2 are swallowed.
    // Vertical and page keys commit and then move as on the sheet, using the same event. Left and
    // Right stay in the editor for moving the caret.
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                EndEditing(false);
                moveBy(0, 1, false);
                return true;
            case Qt::Key_Escape:
                EndEditing(true);
                return true;
            case Qt::Key_Tab:
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                EndEditing(false);
                keyPressEvent(k);
                return true;
            case Qt::Key_F2:
                return true;
            default:
                break;
        }
    }
    if (watched == editor_ && event->type() == QEvent::FocusOut) {
        // Losing focus commits. false lets the editor handle the event too.
        EndEditing(false);
        return false;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace zentra::report
