// DBGridEx: binding, layout, painting and the record operations. Input handling and the in-place
// editor are in dbgrid_ex_input.cpp.
#include "dbgrid_ex.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStaticText>
#include <QTimer>
#include <QToolButton>
#include <QtMath>
#include <cassert>
#include <cstdio>

#include "column_sums.h"
#include "grid_resources.h"
#include "inplace_edit.h"
#include "message_box.h"
#include "progress_window.h"
#include "record_search.h"

namespace zentra::grid {

namespace {

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}
std::string toStd(const QString& s) {
    return s.toStdString();
}

int textHeight(const QFont& f) {
    return QFontMetrics(f).boundingRect(QStringLiteral("Wy")).height();
}

// Returns one 8 × 8 checkerboard brush for dotted grid lines. The brush and the two colours it was
// made from live in function statics, so every paint with the same colours reuses one pixmap. The
// returned reference changes its contents at the next call with other colours.
const QBrush& dottedBrush(const QColor& line, const QColor& bg) {
    // The 8 × 8 checkerboard: alternate pixels in the line colour and the background.
    static QBrush brush;
    static QColor lastLine, lastBg;
    // The brush is rebuilt on first use (the static brush still has no style) or when either
    // colour differs from the previous call.
    if (brush.style() == Qt::NoBrush || lastLine != line || lastBg != bg) {
        QPixmap pm(8, 8);
        QPainter p(&pm);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // An even x + y takes the line colour and an odd one the background: pixel (0,0)
                // is line, (1,0) background, (1,1) line again.
                p.setPen((x + y) % 2 ? bg : line);
                p.drawPoint(x, y);
            }
        }
        p.end();
        brush = QBrush(pm);
        lastLine = line;
        lastBg = bg;
    }
    return brush;
}

// Fills a tall rectangle in bands. The raster engine hands fills of more than about a hundred
// lines to helper threads, and waking them costs more than the fill of a thin grid line or of
// the background saves; bands keep every fill on the painting thread.
void fillBands(QPainter& p, const QRect& r, const QBrush& brush) {
    // A 150-line rectangle (top 0, bottom 149) becomes fills of 64, 64 and 22 lines. A rectangle
    // whose bottom lies above its top fills nothing.
    constexpr int kBand = 64;
    for (int y = r.top(); y <= r.bottom(); y += kBand) {
        p.fillRect(QRect(r.left(), y, r.width(), std::min(kBand, r.bottom() + 1 - y)), brush);
    }
}

// Hints of cut-off cells show without the platform's pause.
class NoHintDelayStyle : public QProxyStyle {
  public:
    // Only the tooltip wake-up delay is changed, to zero. Every other hint goes to the base style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Columns

GridColumn::GridColumn(DBGridEx* grid, QString name) : fieldName(std::move(name)), grid_(grid) {
    // Both fonts are copies of the grid's font as it is when the column is made. The caption
    // starts as the field name, on one line.
    title.font = grid->font();
    font = grid->font();
    title.caption = QStringList{fieldName};
}

// An unchanged value returns early, so setting the same visibility costs no relayout. Any real
// change goes through columnsChanged, which recomputes layout and scroll bars and repaints.
void GridColumn::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    grid_->columnsChanged();
}

// Same early return as setVisible. makeDefaultColumns and fitColumnsToWidth use setWidthSilently
// instead, so they can change many widths and relayout once.
void GridColumn::setWidth(int w) {
    if (width_ == w) return;
    width_ = w;
    grid_->columnsChanged();
}

// Unlike visibility and width, the caption always notifies the grid, even when the lines are the
// same.
void GridColumn::setCaption(const QStringList& lines) {
    title.caption = lines;
    grid_->columnsChanged();
}

// A caption of lines {"Sum", "Total"} gives "Sum,Total". This single line is what
// makeDefaultColumns measures for the width and what the drag status texts show.
QString GridColumn::captionText() const {
    return title.caption.join(QLatin1Char(','));
}

// Returns -1 when there is no data set, when it is closed, or when the column has no field name.
// Otherwise it returns whatever fieldIndex gives for the name, and callers treat a negative result
// as "no field".
int GridColumn::field() const {
    data::DataSet* ds = grid_->dataSet();
    if (!ds || !ds->isOpen() || fieldName.isEmpty()) return -1;
    return ds->fieldIndex(toStd(fieldName));
}

// ---------------------------------------------------------------------------------------------
// Construction and binding

DBGridEx::DBGridEx(QWidget* parent) : QAbstractScrollArea(parent) {
    resize(200, 100);
    titleFont = font();
    titleFont.setBold(true);
    setFocusPolicy(Qt::StrongFocus);
    // Without a pressed button the viewport still receives mouse moves.
    viewport()->setMouseTracking(true);
    // The proxy style is parented to the grid, so it is destroyed with it. It is set on the
    // viewport only, so the zero tooltip delay holds for the cells and nothing else.
    auto* hintStyle = new NoHintDelayStyle;
    hintStyle->setParent(this);
    viewport()->setStyle(hintStyle);
    // paintEvent fills the whole viewport itself, so Qt need not erase it first. A status-only
    // repaint then draws just the status line and leaves the rest as it was.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With tracking off, dragging the thumb emits no valueChanged. The grid reacts to
    // actionTriggered and sliderReleased instead, so a drag moves the record or column once, on
    // release.
    verticalScrollBar()->setTracking(false);
    horizontalScrollBar()->setTracking(false);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int a) { guarded([&] { vScrollAction(a); }); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this,
            [this] { guarded([&] { vSliderReleased(); }); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int a) { guarded([&] { hScrollAction(a); }); });
    // The horizontal bar counts columns (updateScrollBars sets its range to the column indices),
    // so the released slider position is the column to make current.
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        guarded([&] { setCurrentColumn(horizontalScrollBar()->sliderPosition()); });
    });
    autoSearchTimer_ = new QTimer(this);
    // The timer is single-shot and restarted by each auto-search step. About five seconds after
    // the last typed character, the collected prefix is cleared.
    autoSearchTimer_->setSingleShot(true);
    autoSearchTimer_->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
    autoSearchTimer_->setInterval(5000);
    connect(autoSearchTimer_, &QTimer::timeout, this, [this] { clearAutoSearch(); });
    // A zero-interval single-shot timer runs fetchSlice at a later pass of the event loop. Between
    // slices, pending window events are handled, and each unfinished slice starts the timer again.
    fetchTimer_ = new QTimer(this);
    fetchTimer_->setSingleShot(true);
    fetchTimer_->setInterval(0);
    connect(fetchTimer_, &QTimer::timeout, this, [this] { guarded([&] { fetchSlice(); }); });
    // The default sink prints the exception's message to stderr. An exception not derived from
    // std::exception prints a fixed text instead.
    errorSink_ = [](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "%s\n", ex.what());
        } catch (...) {
            std::fprintf(stderr, "unknown error\n");
        }
    };
    // The default yes/no question shows a message box over the grid. deleteRecord asks through
    // this member.
    question_ = [this](const QString& text, const QString& caption) {
        return gridlib::askYesNo(this, caption, text);
    };
    buildMenus();
    // The row, header and status heights are computed once before the first paint or resize.
    relayout();
}

DBGridEx::~DBGridEx() {
    // The data set is detached before the members go, so it stops sending notifications to a grid
    // being destroyed.
    destroying_ = true;
    if (ds_) ds_->detach(this);
    // The find and filter windows are the grid's even when a form is their parent.
    delete findWindow_.data();
    delete filterWindow_.data();
}

void DBGridEx::reportError(std::exception_ptr e) const {
    // Without a sink the error is dropped.
    if (errorSink_) errorSink_(e);
}

// The same set returns at once. Otherwise the open editor is thrown away unsaved, the old set is
// detached and the new one attached. The new set is then handled as if it had just opened or
// closed, so columns, marks, cursor and scroll bars come from activeChanged. A null set only
// recomputes the layout.
void DBGridEx::setDataSet(data::DataSet* ds) {
    if (ds_ == ds) return;
    discardEditor();
    if (ds_) ds_->detach(this);
    ds_ = ds;
    topRow_ = 0;
    // A read failure of the previous set must not stop the new one from being read.
    fetchFailed_ = false;
    if (ds_) {
        ds_->attach(this);
        activeChanged(*ds_);
    } else {
        relayout();
    }
}

// Opening keeps host-defined columns and makes default columns only when there are none. Marks are
// cleared, because their bookmarks belong to the previous result. relayout comes before
// followCursor, because the cursor follow and the row fetch use rowFit_. followCursor comes before
// updateScrollBars, because it fetches the rows the bar's mode and count depend on. Closing stops
// the background read and discards the editor.
void DBGridEx::activeChanged(data::DataSet& ds) {
    fetchFailed_ = false;
    if (ds.isOpen()) {
        if (columns_.empty()) makeDefaultColumns();
        // A freshly opened set may already hide fields; linked columns follow from the start.
        followLinkedFields();
        marks_.clear();
        topRow_ = 0;
        relayout();
        followCursor();
        updateScrollBars();
    } else {
        fetchTimer_->stop();
        discardEditor();
        relayout();
    }
    viewport()->update();
}

// While the grid itself commits the editor (committing_), the change that commit raises must not
// close that editor.
void DBGridEx::dataSetChanged(data::DataSet&) {
    if (!committing_) discardEditor();
    fetchFailed_ = false;  // a reopened set is read afresh
    followLinkedFields();
    followCursor();
    updateScrollBars();
    // An auto-search moves the cursor and so raises this notification. The typed prefix survives
    // its own search but is dropped on any other change.
    if (!autoSearching_) clearAutoSearch();
    relayout();
    viewport()->update();
}

// Linked columns take the field's label as caption and its visibility. Hiding a column that is
// current moves the cursor to a visible one, as the keys would.
void DBGridEx::followLinkedFields() {
    if (!ds_ || !ds_->isOpen()) return;
    bool changed = false;
    for (auto& c : columns_) {
        if (!c->linkField) continue;
        const int f = c->field();
        if (f < 0) continue;
        const data::FieldDef& def = ds_->field(f);
        // The caption is the field's label, or its name when the label is empty, as a single line.
        const QStringList caption{utf8(def.label.empty() ? def.name : def.label)};
        if (c->title.caption != caption) {
            c->title.caption = caption;
            changed = true;
        }
        // visible_ is written directly rather than through setVisible, so many linked columns cost
        // one relayout at the end instead of one each.
        if (c->visible_ != def.visible) {
            c->visible_ = def.visible;
            changed = true;
        }
    }
    if (!changed) return;
    relayout();
    // If the column reached going right is hidden as well, the left direction is tried. When
    // neither lands on a visible column, the current index stays.
    if (currentColumn_ < columnCount() &&
        !columns_[static_cast<size_t>(currentColumn_)]->visible()) {
        const auto g = geoms();
        int to = landingColumn(g, currentColumn_, currentColumn_ + 1);
        if (!g[static_cast<size_t>(to)].visible)
            to = landingColumn(g, currentColumn_, currentColumn_ - 1);
        if (g[static_cast<size_t>(to)].visible) currentColumn_ = to;
    }
    // The first shown column is moved so the current one is in view. The width passed is the
    // viewport minus the indicator strip.
    firstColumn_ = scrollColumnIntoView(geoms(), firstColumn_, currentColumn_,
                                        viewport()->width() - indicatorWidth_);
}

void DBGridEx::scrolled(data::DataSet&) {
    // The cursor moved inside the data set: an open editor belongs to the old row, so it is closed
    // unless the grid's own commit caused the move. The first shown row then follows the cursor.
    if (!committing_) discardEditor();
    followCursor();
    updateScrollBars();
    viewport()->update();
}

void DBGridEx::recordChanged(data::DataSet&, int) {
    viewport()->update();
}

void DBGridEx::stateChanged(data::DataSet&) {
    // A state change swaps the indicator bitmap between the edit and active-record images, so only
    // a repaint is needed.
    viewport()->update();
}

// The data set is about to store the edited row (the host posts or moves it): the text in the
// editor goes in first, or it would be thrown away. A text the field refuses stops the post and
// stays in the open editor.
void DBGridEx::updateData(data::DataSet&) {
    // The committing_ check keeps a commit that itself makes the set store the row from committing
    // again.
    if (editor_ && !committing_) commitEditor();
}

void DBGridEx::rowPosted(data::DataSet&, const std::vector<data::Value>& before,
                         const std::vector<data::Value>& after) {
    // Both vectors hold the whole row, indexed by field number.
    adjustSums(before, after);
}

void DBGridEx::rowDeleted(data::DataSet&, const std::vector<data::Value>& values) {
    // A delete is counted as a store whose after side is a row of default-constructed values, one
    // per field, so each summed column takes out the deleted row's value.
    adjustSums(values, std::vector<data::Value>(values.size()));
}

// Nothing changes unless the CalcSum option is set. Each summed column with a field inside the row
// adds after - before: a sum of 100, with a field going from 30 to 45, becomes 115. Columns
// without a field, or with a field past the row's end, are skipped. The viewport is repainted only
// when the sum line is shown.
void DBGridEx::adjustSums(const std::vector<data::Value>& before,
                          const std::vector<data::Value>& after) {
    if (!options_.has(GridOption::CalcSum)) return;
    assert(before.size() == after.size());
    bool changed = false;
    for (auto& c : columns_) {
        const int f = c->field();
        if (!c->calcSum || f < 0 || f >= static_cast<int>(after.size())) continue;
        c->sumValue += SumDelta(before[static_cast<size_t>(f)], after[static_cast<size_t>(f)]);
        changed = true;
    }
    if (changed && sumShown_) viewport()->update();
}

// Makes one column per visible field, in field order. Each width is the larger of the character
// count × the width of '0' + 4 and the caption's width + 4. With '0' 7 pixels wide, a Date column
// gets 74 and a Text field of size 100 is clamped to 64 characters, giving 452. Widths are set
// silently, because the callers relayout afterwards.
void DBGridEx::makeDefaultColumns() {
    const QFontMetrics fm(font());
    const int zero = fm.horizontalAdvance(QLatin1Char('0'));
    for (int i = 0; i < ds_->fieldCount(); ++i) {
        const data::FieldDef& f = ds_->field(i);
        if (!f.visible) continue;  // hidden fields get no column at all
        auto c = std::make_unique<GridColumn>(this, utf8(f.name));
        c->fieldNameSQL = c->fieldName;
        c->title.caption = QStringList{utf8(f.label.empty() ? f.name : f.label)};
        c->title.frame = TitleFrame::FlatRaised;
        int chars = 10;
        switch (f.kind) {
            case data::FieldKind::Date:
                chars = 10;
                c->columnType = ColumnType::DateTime;
                break;
            case data::FieldKind::DateTime:
                chars = 19;
                c->columnType = ColumnType::DateTime;
                break;
            case data::FieldKind::Memo:
                chars = 10;
                c->columnType = ColumnType::Blob;
                break;
            case data::FieldKind::Text:
                // Text widths follow the field size, kept between 1 and 64 characters.
                chars = std::clamp(f.size, 1, 64);
                break;
            case data::FieldKind::Float:
                chars = 15;
                c->alignment = Qt::AlignRight;
                break;
            case data::FieldKind::Integer:
                chars = 10;
                c->alignment = Qt::AlignRight;
                break;
            case data::FieldKind::Boolean:
                chars = 5;
                break;
        }
        c->setWidthSilently(std::max(
            chars * zero + 4, QFontMetrics(c->title.font).horizontalAdvance(c->captionText()) + 4));
        columns_.push_back(std::move(c));
    }
}

// ---------------------------------------------------------------------------------------------
// Columns and properties

GridColumn& DBGridEx::addColumn(const QString& fieldName) {
    // The returned reference stays valid while the column exists. Columns are held by unique_ptr,
    // so moving or removing other columns does not move this object.
    columns_.push_back(std::make_unique<GridColumn>(this, fieldName));
    columns_.back()->fieldNameSQL = fieldName;
    columnsChanged();
    return *columns_.back();
}

// An out-of-range index does nothing. The editor is discarded first, since it may be editing the
// removed column. The current column is then clamped: removing the last of five columns while
// column 4 is current makes 3 current, and removing the only column leaves 0.
void DBGridEx::removeColumn(int index) {
    if (index < 0 || index >= columnCount()) return;
    discardEditor();
    columns_.erase(columns_.begin() + index);
    currentColumn_ = std::clamp(currentColumn_, 0, std::max(0, columnCount() - 1));
    columnsChanged();
}

void DBGridEx::clearColumns() {
    discardEditor();
    columns_.clear();
    currentColumn_ = firstColumn_ = 0;
    columnsChanged();
}

// Field names are compared without case, and the first match wins. With no match the result is
// null.
GridColumn* DBGridEx::findColumn(const QString& fieldName) const {
    for (const auto& c : columns_) {
        if (c->fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return c.get();
    }
    return nullptr;
}

void DBGridEx::moveColumn(int from, int to) {
    const int n = columnCount();
    if (from < 0 || from >= n) return;
    // The target is clamped: with five columns, moveColumn(1, 9) moves column 1 to index 4.
    to = std::clamp(to, 0, n - 1);
    if (from == to) return;
    auto c = std::move(columns_[static_cast<size_t>(from)]);
    columns_.erase(columns_.begin() + from);
    columns_.insert(columns_.begin() + to, std::move(c));
    columnsChanged();
}

void DBGridEx::columnsChanged() {
    // Host handlers called during a paint may change column properties. A relayout in the middle
    // of a paint would change the geometry being drawn, so changes during a paint only take effect
    // at the next paint.
    if (painting_) return;
    relayout();
    updateScrollBars();
    viewport()->update();
}

void DBGridEx::setOptions(GridOptions o) {
    // Only a change of StayOnTop re-parents existing find and filter windows, since only that
    // option decides their owner and modality.
    const bool ownerChanged = options_.has(GridOption::StayOnTop) != o.has(GridOption::StayOnTop);
    options_ = o;
    if (ownerChanged) {
        if (findWindow_) applyServiceWindowMode(findWindow_);
        if (filterWindow_) applyServiceWindowMode(filterWindow_);
    }
    relayout();
    // -1 is passed as the starting column, as resizeEvent does.
    if (options_.has(GridOption::FitToWidth)) fitColumnsToWidth(-1);
    viewport()->update();
}

void DBGridEx::setRowHeight(int h) {
    // A zero or negative height becomes 1. Fewer or more rows may now fit, so the first shown row
    // and the scroll bars are recomputed.
    rowHeight_ = std::max(1, h);
    relayout();
    followCursor();
    updateScrollBars();
    viewport()->update();
}

void DBGridEx::setTitle(const QString& t) {
    title_ = t;
    relayout();
    viewport()->update();
}

void DBGridEx::setTitleVisible(bool v) {
    titleVisible_ = v;
    relayout();
    viewport()->update();
}

// One entry per column in column order, hidden ones included, so an index into the result is an
// index into columns_.
std::vector<ColumnGeom> DBGridEx::geoms() const {
    std::vector<ColumnGeom> g;
    g.reserve(columns_.size());
    for (const auto& c : columns_)
        g.push_back({c->width(), c->visible()});
    return g;
}

// Recomputes the caption line, header, indicator and status heights and widths and the row fit
// from the current options and viewport. Anything that reads headerHeight_, statusHeight_ or
// rowFit_ after a change of options, fonts, columns or size needs this to run first. Only visible
// columns add their caption line count and title font height to the title band.
void DBGridEx::relayout() {
    const bool showTitles = options_.has(GridOption::Title);
    std::vector<TitleMetrics> metrics;
    for (const auto& c : columns_) {
        if (c->visible())
            metrics.push_back(
                {static_cast<int>(c->title.caption.size()), textHeight(c->title.font)});
    }
    captionHeight_ = captionLineHeight(showTitles, titleVisible_, textHeight(font()));
    headerHeight_ = captionHeight_ + titleBandHeight(showTitles, !columns_.empty(), metrics);
    indicatorWidth_ = options_.has(GridOption::Indicator) ? kIndicatorWidth : 0;
    statusHeight_ = statusAreaHeight(options_.has(GridOption::StatusLine), sumShown_, rowHeight_);
    // The viewport already leaves out the scroll bars.
    rowFit_ = visibleRows(viewport()->height(), headerHeight_, statusHeight_, 0, rowHeight_);
}

int DBGridEx::rowCount() const {
    if (!ds_ || !ds_->isOpen()) return 0;
    const int n = ds_->fetchedCount();
    // A row being inserted is not among the fetched rows yet, so it adds a line: 10 fetched rows
    // in Insert state give 11.
    return ds_->state() == data::DataSetState::Insert ? n + 1 : n;
}

// Asking the data set for its record count would read a whole large result before the first
// screen; the view needs only its own rows.
void DBGridEx::fetchForView() {
    // Fetches until the view's rows plus its buffer exist: a top row of 40 and a buffer of 20 need
    // 61 rows. It also stops when everything is fetched or a fetch returns no rows. After a
    // failure nothing more is fetched until setDataSet, activeChanged or dataSetChanged clears
    // fetchFailed_. The exception still goes to the caller.
    if (!ds_ || !ds_->isOpen() || fetchFailed_) return;
    const int need = topRow_ + rowFit_.buffer + 1;
    try {
        while (!ds_->allFetched() && ds_->fetchedCount() < need) {
            if (ds_->fetchMore(need - ds_->fetchedCount()) == 0) break;
        }
    } catch (...) {
        fetchFailed_ = true;  // told once, not again at every paint
        throw;
    }
}

// A bar with real record numbers is used only when the set numbers its records and every row has
// been read. Any other open set gets the five-step bar.
bool DBGridEx::recordBar() const {
    return ds_ && ds_->isOpen() && ds_->isSequenced() && ds_->allFetched();
}

// One slice of the background read: rows for about 20 ms, then the window messages get their
// turn. The status line shows the rows read so far (a few times a second: each paint costs as
// much as a slice); the count and the scroll bar follow once the last row is in.
void DBGridEx::fetchSlice() {
    if (!ds_ || !ds_->isOpen() || ds_->allFetched() || fetchFailed_) return;
    QElapsedTimer clock;
    clock.start();
    try {
        // Each call asks for 256 rows. The loop ends after 20 ms or when a fetch brings no rows.
        while (clock.elapsed() < 20 && ds_->fetchMore(256) > 0) {
        }
    } catch (...) {
        fetchFailed_ = true;  // told once, not again at every paint
        viewport()->update();
        throw;
    }
    if (ds_->allFetched()) {
        updateScrollBars();
        viewport()->update();
    } else {
        // Only the status line is repainted. paintEvent sees an update rectangle inside the status
        // area and repaints the status text without the rows.
        if (statusHeight_ > 0 && (!fetchShown_.isValid() || fetchShown_.elapsed() >= 250)) {
            fetchShown_.start();
            viewport()->update(
                QRect(0, viewport()->height() - statusHeight_, viewport()->width(), statusHeight_));
        }
        fetchTimer_->start();
    }
}

void DBGridEx::followCursor() {
    // Without an open set the first shown row is 0.
    if (!ds_ || !ds_->isOpen()) {
        topRow_ = 0;
        return;
    }
    fetchForView();
    // A negative record number counts as 0. The fetch first makes rowCount cover the rows around
    // the cursor.
    topRow_ = grid::followCursor(topRow_, std::max(0, ds_->recNo()), rowFit_.buffer, rowCount());
}

// The data set row shown on a line of the list: -2 for the row being inserted (its values are
// the edit buffer), -1 past the end.
int DBGridEx::dataRowOfView(int line) const {
    if (!ds_ || !ds_->isOpen()) return -1;
    if (ds_->state() == data::DataSetState::Insert) {
        const int at = std::max(0, ds_->recNo());
        if (line == at) return -2;
        if (line > at) --line;
    }
    return line < ds_->fetchedCount() ? line : -1;
}

// Returns an empty rectangle for a line outside the rows that fit, or for a column not placed on
// screen (hidden or scrolled off). The rectangle is inset one pixel inside the grid lines, as
// paintRows draws cells.
QRect DBGridEx::cellRect(int column, int viewRow) const {
    if (viewRow < 0 || viewRow >= rowFit_.fit) return {};
    for (const PlacedColumn& pc :
         placeColumns(geoms(), firstColumn_, indicatorWidth_, viewport()->width())) {
        if (pc.index != column) continue;
        const int top = headerHeight_ + viewRow * rowHeight_;
        return QRect(QPoint(pc.left + 1, top + 1), QPoint(pc.right - 1, top + rowHeight_ - 1));
    }
    return {};
}

void DBGridEx::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    guarded([&] {
        // The editor's cell may move or change size, so its text is committed before the layout
        // changes.
        if (editing()) commitEditor();
        relayout();
        followCursor();
        if (options_.has(GridOption::FitToWidth)) fitColumnsToWidth(-1);
        updateScrollBars();
    });
    viewport()->update();
}

// The widths are computed from the whole control's width with the scroll bar's hinted width passed
// separately, and applied silently before a single relayout.
void DBGridEx::fitColumnsToWidth(int fromIndex) {
    const auto widths = fitWidths(
        geoms(), fromIndex, options_.has(GridOption::Indicator) ? kIndicatorWidth : 0,
        verticalScrollBar()->sizeHint().width(), width());  // the whole control, bar included
    for (size_t i = 0; i < widths.size(); ++i)
        columns_[i]->setWidthSilently(widths[i]);
    relayout();
    viewport()->update();
}

void DBGridEx::updateScrollBars() {
    QScrollBar* v = verticalScrollBar();
    // The blockers keep the range and value changes below from emitting signals, so setting the
    // bar never acts as a user scroll.
    const QSignalBlocker bv(v);
    if (ds_ && ds_->isOpen() && !recordBar()) {
        // A set that cannot tell record numbers, or whose count is not known yet, gets a
        // five-step bar: start, page up, middle, page down, end. Asking for its record count
        // could mean reading all of it.
        if (v->minimum() != 0 || v->maximum() != 4) v->setRange(0, 4);
        if (v->pageStep() != 0) v->setPageStep(0);
        // At the start 0, at the end 4, anywhere else the middle step 2.
        const int pos = ds_->bof() ? 0 : ds_->eof() ? 4 : 2;
        // A released thumb may rest on a step the value already had; put it back as well.
        if (v->value() != pos) v->setValue(pos);
        if (v->sliderPosition() != pos) v->setSliderPosition(pos);
    } else if (ds_ && ds_->isOpen()) {
        const int count = ds_->recordCount();
        // The bar counts records from 1, one page being the rows that fit. An empty set still gets
        // the range 1..1.
        const int rows = std::max(1, rowFit_.fit);
        if (v->minimum() != 1 || v->maximum() != std::max(1, count))
            v->setRange(1, std::max(1, count));
        if (v->pageStep() != rows) v->setPageStep(rows);
        // During an insert the bar keeps its value; record numbers are read only in Browse or Edit
        // state.
        if (ds_->state() == data::DataSetState::Browse ||
            ds_->state() == data::DataSetState::Edit) {
            if (v->value() != ds_->recNo() + 1) v->setValue(ds_->recNo() + 1);
        }
    } else {
        v->setRange(0, 0);
    }
    QScrollBar* h = horizontalScrollBar();
    const QSignalBlocker bh(h);
    // One step per column, the value being the current column. This is the bar that sliderReleased
    // turns back into setCurrentColumn.
    h->setRange(0, std::max(0, columnCount() - 1));
    h->setPageStep(1);
    h->setValue(currentColumn_);
}

// ---------------------------------------------------------------------------------------------
// Find and filter windows

QWidget* DBGridEx::serviceWindowOwner() const {
    // Null unless StayOnTop is set and the grid sits inside a form. A grid that is its own window
    // has no owner for these windows.
    if (!options_.has(GridOption::StayOnTop)) return nullptr;
    QWidget* form = window();
    return form == this ? nullptr : form;
}

void DBGridEx::applyServiceWindowMode(QWidget* w) {
    const bool shown = w->isVisible();
    if (QWidget* owner = serviceWindowOwner()) {
        // A tool window of the form stays above it and leaves the grid usable.
        w->setParent(owner, Qt::Tool);
        w->setWindowModality(Qt::NonModal);
    } else {
        QWidget* form = window();
        w->setParent(form == this ? nullptr : form, Qt::Dialog);
        w->setWindowModality(Qt::ApplicationModal);
    }
    if (shown) w->show();  // re-parenting hides a window
}

void DBGridEx::attachServiceWindow(ServiceWindow kind, QWidget* w) {
    // Attaching another window deletes the one held before. Attaching the same pointer does
    // nothing, and null only empties the slot.
    QPointer<QWidget>& slot = kind == ServiceWindow::Find ? findWindow_ : filterWindow_;
    if (slot == w) return;
    delete slot.data();
    slot = w;
    if (w) applyServiceWindowMode(w);
    viewport()->update();  // a modeless find window changes how the current row is painted
}

QWidget* DBGridEx::serviceWindow(ServiceWindow kind) const {
    return kind == ServiceWindow::Find ? findWindow_.data() : filterWindow_.data();
}

void DBGridEx::showServiceWindow(ServiceWindow kind) {
    QWidget* w = serviceWindow(kind);
    if (!w) return;
    // A modeless window is shown, raised and activated. A modal QDialog runs with exec, which
    // returns only once it is closed. Any other widget is just shown.
    if (w->windowModality() == Qt::NonModal) {
        w->show();
        w->raise();
        w->activateWindow();
    } else if (auto* dlg = qobject_cast<QDialog*>(w)) {
        dlg->exec();
    } else {
        w->show();
    }
    viewport()->update();
}

// While a modeless find window exists the found record stays highlighted although the focus is
// in that window.
bool DBGridEx::hasModelessFindWindow() const {
    return findWindow_ && findWindow_->windowModality() == Qt::NonModal;
}

// ---------------------------------------------------------------------------------------------
// Record and column cursor

void DBGridEx::setCurrentColumn(int index) {
    // Without columns nothing happens. landingColumn chooses where the move lands, given hidden
    // columns, and the result is clamped into range. onCellEnter is called even when the column
    // did not change.
    if (columns_.empty()) return;
    const auto g = geoms();
    const int landed = landingColumn(g, currentColumn_, index);
    currentColumn_ = std::clamp(landed, 0, columnCount() - 1);
    firstColumn_ = scrollColumnIntoView(g, firstColumn_, currentColumn_,
                                        viewport()->width() - indicatorWidth_);
    updateScrollBars();
    viewport()->update();
    if (onCellEnter) onCellEnter(columns_[static_cast<size_t>(currentColumn_)].get());
}

void DBGridEx::moveRecord(int delta) {
    if (!ds_ || !ds_->isOpen()) return;
    if (!firstMoveDone_) {
        firstMoveDone_ = true;
        // The first upward move of a grid's life first steps down and back, so that the data
        // link's buffer is filled around the record; it steps back only when it did step down,
        // so that at the last record the move is still exactly one.
        if (delta < 0 && ds_->moveBy(1) != 0) ds_->moveBy(-1);
    }
    ds_->moveBy(delta);
    // onCellEnter is called after every move, with the current column, when there are columns.
    if (onCellEnter && !columns_.empty())
        onCellEnter(columns_[static_cast<size_t>(currentColumn_)].get());
}

// ---------------------------------------------------------------------------------------------
// Marks, deletion, insertion

void DBGridEx::selectAllRecords() {
    // Only with MultiSelect and an open set. The progress window lasts for the whole walk.
    if (!options_.has(GridOption::MultiSelect) || !ds_ || !ds_->isOpen()) return;
    popups::ProgressScope progress(QStringLiteral("Выполняется отметка записей ..."), this);
    {
        WalkGuard walk(*ds_);
        ds_->first();
        // The walk starts at the first record and marks each record the host's onCanMultiSelect
        // allows. It ends when moveBy(1) moves no more, at the last record.
        while (!ds_->isEmpty()) {
            bool can = true;
            if (onCanMultiSelect) onCanMultiSelect(can);
            if (can) marks_.select(ds_->bookmark(), true);
            if (ds_->moveBy(1) == 0) break;
        }
    }
    viewport()->update();
}

bool DBGridEx::deleteRecord() {
    // Nothing happens without the Delete option, an open set and a record. A "no" answer deletes
    // nothing and returns false.
    if (!options_.has(GridOption::Delete) || !ds_ || !ds_->isOpen() || ds_->isEmpty()) return false;
    if (!question_(QStringLiteral("Вы действительно хотите удалить текущую запись ?"),
                   QStringLiteral("Внимание !"))) {
        return false;
    }
    // The sums lose the row's values only once the delete succeeded (rowDeleted).
    marks_.select(ds_->bookmark(), false);
    ds_->remove();
    viewport()->update();
    return true;
}

bool DBGridEx::insertRecord() {
    if (!options_.has(GridOption::Insert) || !ds_ || !ds_->isOpen()) return false;
    discardEditor();
    ds_->insert();
    // With PostAfterInsert the new row is stored at once, unless the insert already left the set
    // in Browse state.
    if (options_.has(GridOption::PostAfterInsert) && ds_->state() != data::DataSetState::Browse) {
        ds_->post();
    }
    followCursor();
    viewport()->update();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Auto-search and record search

void DBGridEx::autoSearch(const QString& text) {
    // A search already running, or a closed or empty set, ignores the text. An empty text clears
    // the prefix.
    if (autoSearching_ || !ds_ || !ds_->isOpen() || ds_->isEmpty()) return;
    if (text.isEmpty()) {
        clearAutoSearch();
        return;
    }
    autoSearching_ = true;
    // Reset restores the flag and the cursor on every way out, including the return when no field
    // is found and an exception from the search.
    struct Reset {
        DBGridEx* g;
        ~Reset() {
            g->autoSearching_ = false;
            g->viewport()->unsetCursor();
        }
    } reset{this};
    // Each keystroke extends the prefix: after "ab", typing "c" searches "abc". If nothing
    // matches, the beep sounds and the prefix stays "ab".
    const QString candidate = autoSearchText_ + text;
    QString fieldName;
    // A fixed search field makes its column current when the grid shows one. Otherwise the current
    // column's field is searched.
    if (!autoSearchingField.isEmpty()) {
        fieldName = autoSearchingField;
        for (int i = 0; i < columnCount(); ++i) {
            if (columns_[static_cast<size_t>(i)]->fieldName.compare(fieldName,
                                                                    Qt::CaseInsensitive) == 0) {
                if (i != currentColumn_) setCurrentColumn(i);
                break;
            }
        }
    } else if (currentColumn_ < columnCount()) {
        fieldName = columns_[static_cast<size_t>(currentColumn_)]->fieldName;
    }
    if (fieldName.isEmpty()) return;
    viewport()->setCursor(Qt::WaitCursor);
    if (onBeforeAutoSearching) onBeforeAutoSearching();
    if (findRecord({fieldName}, kSearchPrefix, true, true, {candidate})) {
        autoSearchText_ = candidate;
    } else {
        QApplication::beep();
    }
    // The clearing timer restarts on every keystroke, whether or not the search found a record.
    autoSearchTimer_->start();
    viewport()->update();
    if (onAfterAutoSearching) onAfterAutoSearching();
}

void DBGridEx::clearAutoSearch() {
    // The prefix is cleared, and the viewport repainted, only when there was one.
    autoSearchTimer_->stop();
    if (autoSearchText_.isEmpty()) return;
    autoSearchText_.clear();
    viewport()->update();
}

bool DBGridEx::findRecord(const QStringList& fieldNames, unsigned opts, bool fromFirst,
                          bool newSearch, const QStringList& values) {
    if (!ds_ || !ds_->isOpen()) return false;
    std::vector<std::string> names, vals;
    for (const QString& n : fieldNames)
        names.push_back(toStd(n));
    for (const QString& v : values)
        vals.push_back(toStd(v));
    // The first shown row is taken before the search moves the cursor, so a found record is
    // centred from the view the user saw. When nothing is found, the view stays.
    const int top = topRow_;
    const bool found =
        grid::findRecord(*ds_, names, opts, fromFirst, newSearch, vals, rowFit_.buffer);
    if (found) {
        topRow_ = centreOn(top, ds_->recNo(), rowFit_.buffer, rowCount());
        updateScrollBars();
        viewport()->update();
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Painting

QString DBGridEx::cellTextAt(const GridColumn& c, int f, int row) const {
    // An unknown field or a line past the end gives an empty text.
    if (f < 0 || row == -1) return {};
    // The row being inserted, and the current row while it is edited, show the edit buffer instead
    // of the stored row.
    const bool buffer =
        row == -2 || (row == ds_->recNo() && ds_->state() != data::DataSetState::Browse);
    const data::FieldDef& def = ds_->field(f);
    // A pick-list column shows the display text paired with the field's raw text. A memo not shown
    // as a blob shows its raw text. Every other field shows the data set's display text.
    if (c.columnType == ColumnType::PickList) {
        const data::Value& v = buffer ? ds_->value(f) : ds_->valueAt(row, f);
        return utf8(c.pickList.displayFor(v.toText()));
    }
    if (def.kind == data::FieldKind::Memo && c.columnType != ColumnType::Blob) {
        const data::Value& v = buffer ? ds_->value(f) : ds_->valueAt(row, f);
        return utf8(v.toText());
    }
    return utf8(buffer ? ds_->displayText(f) : ds_->displayTextAt(row, f));
}

QString DBGridEx::cellText(const GridColumn& c, int row) const {
    return cellTextAt(c, c.field(), row);
}

// During a column resize, row resize or column move the status line describes the drag. Otherwise
// it shows the number of rows read and whether all are in.
QString DBGridEx::statusText() const {
    switch (drag_) {
        case Drag::ColumnResize: {
            if (dragColumn_ < 0 || dragColumn_ >= columnCount()) break;
            const GridColumn& c = *columns_[static_cast<size_t>(dragColumn_)];
            return utf8(columnResizeStatus(toStd(c.captionText()), c.width(), !c.visible()));
        }
        case Drag::RowResize:
            return utf8(rowResizeStatus(dragHeight_));
        case Drag::ColumnMove:
            if (dragColumn_ >= 0 && dragColumn_ < columnCount()) {
                return utf8(columnMoveStatus(
                    toStd(columns_[static_cast<size_t>(dragColumn_)]->captionText())));
            }
            break;
        default:
            break;
    }
    if (ds_ && ds_->isOpen())
        return utf8(recordCountStatus(ds_->fetchedCount(), ds_->allFetched()));
    return {};
}

// The palette is built on each call from fixed colours, so frames do not follow the application
// palette. UltraFlat is a one-pixel rectangle in the given colour.
void DBGridEx::drawFrame(QPainter& p, const QRect& r, TitleFrame f, const QColor& ultraFlatColor) {
    QPalette pal;
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Midlight, colors::kButtonFace);
    pal.setColor(QPalette::Mid, colors::kButtonShadow);
    pal.setColor(QPalette::Dark, QColor(105, 105, 105));
    pal.setColor(QPalette::Shadow, QColor(105, 105, 105));
    pal.setColor(QPalette::Button, colors::kButtonFace);
    switch (f) {
        case TitleFrame::UltraFlat:
            p.setPen(ultraFlatColor);
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            break;
        case TitleFrame::FlatRaised:
            qDrawShadePanel(&p, r, pal, false, 1);
            break;
        case TitleFrame::FlatLowered:
            qDrawShadePanel(&p, r, pal, true, 1);
            break;
        case TitleFrame::Raised:
            qDrawWinPanel(&p, r, pal, false);
            break;
        case TitleFrame::Lowered:
            qDrawWinPanel(&p, r, pal, true);
            break;
        // Framed draws a shadow rectangle and a white one offset by a pixel, for an etched edge.
        case TitleFrame::Framed:
            p.setBrush(Qt::NoBrush);
            p.setPen(colors::kButtonShadow);
            p.drawRect(r.adjusted(0, 0, -2, -2));
            p.setPen(Qt::white);
            p.drawRect(r.adjusted(1, 1, -1, -1));
            break;
        case TitleFrame::None:
            break;
    }
}

void DBGridEx::paintEvent(QPaintEvent* e) {
    // painting_ blocks a paint started from inside a paint. Done clears it on every way out,
    // including the early status return and an exception.
    if (painting_) return;
    painting_ = true;
    struct Done {
        bool& f;
        ~Done() { f = false; }
    } done{painting_};
    QPainter p(viewport());
    const int w = viewport()->width();
    // The status line alone (the rows of a large set read so far): the rows stay as they are.
    const QRect status(0, viewport()->height() - statusHeight_, w, statusHeight_);
    // An update whose rectangle lies wholly inside the status line, as fetchSlice sends, repaints
    // only the status and returns.
    if (options_.has(GridOption::StatusLine) && statusHeight_ > 0 && status.contains(e->rect())) {
        paintStatus(p);
        return;
    }
    // Layers are drawn in order: background, titles, rows, grid lines over the cells, drag lines
    // over those, and the status line last.
    fillBands(p, viewport()->rect(), bgColor);
    const auto placed = placeColumns(geoms(), firstColumn_, indicatorWidth_, w);
    if (options_.has(GridOption::Title)) paintTitles(p, placed);
    int lastRowBottom = headerHeight_;
    try {
        if (ds_ && ds_->isOpen() && !columns_.empty() && rowFit_.fit > 0)
            paintRows(p, placed, lastRowBottom);
        paintLines(p, placed, lastRowBottom);
        paintDragFeedback(p, placed, lastRowBottom);
        if (options_.has(GridOption::StatusLine)) paintStatus(p);
        // The rest of a large result is read once the first screen is up.
        if (ds_ && ds_->isOpen() && !ds_->allFetched() && !fetchFailed_ &&
            !fetchTimer_->isActive()) {
            fetchTimer_->start();
        }
    } catch (...) {
        // A host's draw handler or the data set (fetching rows to count them) failed: report it
        // once the paint is over, never from inside it.
        auto e = std::current_exception();
        // The exception is kept and handed to reportError from a zero-delay timer, after the
        // painter is finished.
        QTimer::singleShot(0, this, [this, e] { reportError(e); });
    }
}

void DBGridEx::paintDragFeedback(QPainter& p, const std::vector<PlacedColumn>& placed,
                                 int lastRowBottom) {
    // The drag line is 2 pixels wide: at the right edge of the column being resized, or at the
    // left edge of the column a moved one would drop before. A row resize draws the row's top and
    // its new bottom across the viewport.
    p.setPen(QPen(Qt::black, 2));
    if (drag_ == Drag::ColumnResize && dragColumn_ >= 0) {
        for (const PlacedColumn& pc : placed) {
            if (pc.index == dragColumn_)
                p.drawLine(pc.right, captionHeight_, pc.right, lastRowBottom);
        }
    } else if (drag_ == Drag::ColumnMove && dragTarget_ >= 0) {
        for (const PlacedColumn& pc : placed) {
            if (pc.index == dragTarget_)
                p.drawLine(pc.left, captionHeight_, pc.left, lastRowBottom);
        }
    } else if (drag_ == Drag::RowResize) {
        const int w = viewport()->width();
        p.drawLine(0, dragRowTop_, w, dragRowTop_);
        p.drawLine(0, dragRowTop_ + dragHeight_, w, dragRowTop_ + dragHeight_);
    }
}

// The caption line spans the viewport, the indicator strip gets its own cell in the title band,
// and each placed column gets its title cell.
void DBGridEx::paintTitles(QPainter& p, const std::vector<PlacedColumn>& placed) {
    const int w = viewport()->width();
    if (captionHeight_ > 0) {
        const QRect r(0, 0, w, captionHeight_);
        p.fillRect(r, titleColor);
        drawFrame(p, r, indicatorStyle.frame, colors::kButtonShadow);
        p.setFont(titleFont);
        p.setPen(Qt::black);
        p.drawText(r.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   title_);
    }
    const int band = headerHeight_ - captionHeight_;
    if (indicatorWidth_ > 0) {
        const QRect r(0, captionHeight_, indicatorWidth_, band);
        p.fillRect(r, indicatorStyle.color);
        drawFrame(p, r, indicatorStyle.frame, colors::kButtonShadow);
    }
    for (const PlacedColumn& pc : placed) {
        GridColumn& c = *columns_[static_cast<size_t>(pc.index)];
        const QRect r(QPoint(pc.left, captionHeight_), QPoint(pc.right, headerHeight_ - 1));
        const bool pressed = drag_ == Drag::TitlePressed && dragColumn_ == pc.index;
        p.fillRect(r, c.title.color);
        // A pressed UltraFlat title is filled with the shadow colour; every other frame style is
        // drawn lowered.
        if (pressed) {
            if (c.title.frame == TitleFrame::UltraFlat) {
                p.fillRect(r, colors::kButtonShadow);
            } else {
                drawFrame(p, r, TitleFrame::Lowered, bgColor);
            }
        } else {
            drawFrame(p, r, c.title.frame, bgColor);
        }
        QRect tr = r.adjusted(6, 4, -3, -3);
        // Room for the sort glyph is taken whenever the grid is sorted and this column takes part.
        // The glyph itself is drawn only for a positive sortOrder.
        const bool sortRoom = sorted && c.activeSort;
        const QPixmap& glyph =
            gridBitmap(c.sortTopToBottom ? GridBitmap::SortDec : GridBitmap::SortInc);
        if (sortRoom) tr.setRight(tr.right() - glyph.width() - 2);
        p.setFont(c.title.font);
        p.setPen(Qt::black);
        // A title of one line goes through the shaped-text cache with its vertical alignment.
        // Several lines are word-wrapped from the top.
        if (c.title.caption.size() <= 1) {
            int v = Qt::AlignVCenter;
            if (c.title.vertAlignment == VertAlignment::Top) v = Qt::AlignTop;
            if (c.title.vertAlignment == VertAlignment::Bottom) v = Qt::AlignBottom;
            drawLine(p, c.titleCache_, c.title.font, tr,
                     (c.title.alignment & Qt::AlignHorizontal_Mask) | Qt::Alignment(v),
                     c.title.caption.value(0));
        } else {
            p.drawText(
                tr,
                int(c.title.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap,
                c.title.caption.join(QLatin1Char('\n')));
        }
        if (sortRoom && c.sortOrder > 0) {
            p.drawPixmap(tr.right() + 2, r.center().y() - glyph.height() / 2, glyph);
        }
    }
}

void DBGridEx::paintRows(QPainter& p, const std::vector<PlacedColumn>& placed, int& lastRowBottom) {
    fetchForView();
    const int total = rowCount();
    const bool hasRecords = total > 0;
    // Rows are limited to what fits and what is left: room for 20, 25 rows and a first shown row
    // of 10 draw 15. An empty set draws one line.
    const int rows = hasRecords ? std::min(rowFit_.fit, total - topRow_) : 1;
    const int active = ds_->recNo();
    const bool editingState = ds_->state() != data::DataSetState::Browse;
    fillBands(p, QRect(0, headerHeight_, indicatorWidth_, rows * rowHeight_), indicatorStyle.color);
    // Fields are looked up by name once per paint, not once per cell.
    std::vector<int> fields;
    fields.reserve(placed.size());
    for (const PlacedColumn& pc : placed)
        fields.push_back(columns_[static_cast<size_t>(pc.index)]->field());
    // Stripes follow record numbers, so they stay with the records while the list scrolls.
    bool odd = (topRow_ + 1) % 2 == 1;
    for (int r = 0; r < rows; ++r) {
        const int line = topRow_ + r;
        const int row = hasRecords ? dataRowOfView(line) : -1;
        // An empty data set still shows its one (empty) row as the current one.
        const bool isActive = !hasRecords || line == active;
        const bool marked = hasRecords && row >= 0 && marks_.isSelected(ds_->bookmarkAt(row));
        const int top = headerHeight_ + r * rowHeight_;
        if (indicatorWidth_ > 0) {
            const QRect ir(0, top, indicatorWidth_, rowHeight_);
            drawFrame(p, ir, indicatorStyle.frame, colors::kButtonShadow);
            if (isActive) {
                const QPixmap& pm =
                    gridBitmap(editingState ? GridBitmap::EditRec : GridBitmap::ActiveRec);
                p.drawPixmap(ir.center().x() - pm.width() / 2 + 1,
                             ir.center().y() - pm.height() / 2 + 1, pm);
            }
        }
        for (size_t k = 0; k < placed.size(); ++k) {
            const PlacedColumn& pc = placed[k];
            const QRect cr(QPoint(pc.left + 1, top + 1),
                           QPoint(pc.right - 1, top + rowHeight_ - 1));
            paintCell(p, *columns_[static_cast<size_t>(pc.index)], fields[k], cr, row, isActive,
                      marked, odd, hasRecords);
        }
        odd = !odd;
        // lastRowBottom tells paintLines and paintDragFeedback where the drawn rows end.
        lastRowBottom = top + rowHeight_;
    }
}

// `row` is the data set row (-2: the row being inserted).
void DBGridEx::paintCell(QPainter& p, GridColumn& c, int f, const QRect& rect, int row, bool active,
                         bool marked, bool odd, bool hasRecords) {
    // An open editor has the focus itself, so editing also counts as the grid having focus.
    const bool hasFocus = this->hasFocus() || editing();
    const bool focusedCell =
        active && hasFocus && columns_[static_cast<size_t>(currentColumn_)].get() == &c;
    CellLook look;
    look.row = row;
    look.font = c.font;
    look.imageIndex = c.imageIndex;
    look.text = hasRecords ? cellTextAt(c, f, row) : QString();
    // onDrawColumnData may change the look's text, font, image and colours. onCustomDrawCell, when
    // set, then draws the whole cell itself.
    if (hasRecords && onDrawColumnData) onDrawColumnData(c, look);

    if (onCustomDrawCell) {
        onCustomDrawCell(p, c, CellDrawState{focusedCell, active}, marked, look.text, rect);
        return;
    }
    QRect textArea = rect;
    QColor brush;
    const bool rowSelect = options_.has(GridOption::RowSelect);
    // Brush priority: the focused cell; the current row under RowSelect (grey without focus or a
    // modeless find window); a marked row; stripes, only for columns in the window colour; the
    // column's colour. A background set by the host overrides all of these.
    if (focusedCell) {
        brush = options_.has(GridOption::ColumnColorInSelCell) ? c.color : colors::kWindow;
    } else if (active && rowSelect) {
        brush = hasFocus || hasModelessFindWindow() ? selectColor : colors::kButtonFace;
    } else if (marked) {
        brush = selectColor;
    } else if (c.color == colors::kWindow && striped.active) {
        brush = odd ? striped.stripedColor : striped.color;
    } else {
        brush = c.color;
    }
    if (look.background.isValid()) brush = look.background;
    // A brush in the window colour is not filled.
    if (brush != colors::kWindow) p.fillRect(rect, brush);
    if (focusedCell) {
        p.setPen(selectColor);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
        textArea.adjust(1, 1, -1, -1);
    }
    if (!hasRecords) return;

    if (c.columnType == ColumnType::CheckBox) {
        // The cell is checked when its text equals the column's true value. Image indexes outside
        // the image list fall back to the built-in check box bitmaps.
        const bool checked = look.text == c.checkBoxValueTrue;
        const int idx = checked ? c.imageIndexCheck : c.imageIndexUnCheck;
        const QPixmap& pm =
            idx >= 0 && idx < static_cast<int>(images.size())
                ? images[static_cast<size_t>(idx)]
                : gridBitmap(checked ? GridBitmap::CheckBox : GridBitmap::UnCheckBox);
        p.drawPixmap(rect.center().x() - pm.width() / 2 + 1,
                     rect.center().y() - pm.height() / 2 + 1, pm);
        return;
    }
    textArea.adjust(3, 0, -3, 0);
    if (look.imageIndex >= 0 && look.imageIndex < static_cast<int>(images.size())) {
        const QPixmap& pm = images[static_cast<size_t>(look.imageIndex)];
        p.drawPixmap(textArea.left(), rect.center().y() - pm.height() / 2 + 1, pm);
        textArea.setLeft(textArea.left() + pm.width() + 3);
    }
    if (p.font() != look.font) p.setFont(look.font);
    QColor pen = Qt::black;
    if ((active || marked) && !focusedCell && rowSelect && (hasFocus || hasModelessFindWindow()))
        pen = selectTextColor;
    if (look.textColor.isValid()) pen = look.textColor;
    p.setPen(pen);
    const Qt::Alignment h = c.alignment & Qt::AlignHorizontal_Mask;
    // The typed prefix is highlighted in the current row, in the fixed search field's column or,
    // without one, in the focused cell. The yellow box is as wide as that many characters of the
    // cell text, plus 3 pixels.
    const bool highlight =
        !autoSearchText_.isEmpty() && active &&
        (autoSearchingField.isEmpty()
             ? focusedCell
             : c.fieldName.compare(autoSearchingField, Qt::CaseInsensitive) == 0);
    if (highlight) {
        const int w = p.fontMetrics().horizontalAdvance(look.text.left(autoSearchText_.size())) + 3;
        p.fillRect(QRect(textArea.left() - 2, rect.top(), w, rect.height() - 2), Qt::yellow);
    } else if (c.columnType == ColumnType::Blob) {
        p.drawText(textArea, int(h) | Qt::AlignTop | Qt::TextWordWrap, look.text);
        return;
    }
    drawLine(p, c.textCache_, c.font, textArea, h | Qt::AlignVCenter, look.text);
}

// One line of text, cut at the rectangle's edges. Shaping text is the bulk of a paint, so each
// column keeps the shaped texts it drew recently in its cell font (a repaint of the same rows
// shapes nothing) and its title; a text is shaped once even when it is measured for alignment.
void DBGridEx::drawLine(QPainter& p, QHash<QString, QStaticText>& cache, const QFont& cacheFont,
                        const QRect& r, Qt::Alignment align, const QString& text) {
    // Shaped texts are cached only when the painter's font is the cache's font. Otherwise a
    // one-off QStaticText is shaped for this draw.
    if (text.isEmpty() || r.width() <= 0) return;
    QStaticText local;
    const QStaticText* st = &local;
    if (p.font() == cacheFont) {
        // When the cache passes 4096 texts it is emptied at once rather than trimmed.
        if (cache.size() > 4096) cache.clear();
        auto it = cache.find(text);
        if (it == cache.end()) {
            QStaticText s(text);
            s.setTextFormat(Qt::PlainText);
            s.prepare(QTransform(), cacheFont);
            it = cache.insert(text, s);
        }
        st = &it.value();
    } else {
        local.setText(text);
        local.setTextFormat(Qt::PlainText);
        local.prepare(QTransform(), p.font());
    }
    const QSizeF size = st->size();
    const int w = qCeil(size.width());
    const int hgt = qRound(size.height());
    int y = r.top() + (r.height() - hgt) / 2;
    if (align & Qt::AlignTop) y = r.top();
    if (align & Qt::AlignBottom) y = r.bottom() + 1 - hgt;
    int x = r.left();
    // Right alignment places the text's end at the right edge. A 100-pixel text in an 80-pixel
    // cell starts 20 pixels left of the cell.
    if (align & Qt::AlignRight) x = r.right() + 1 - w;
    if (align & Qt::AlignHCenter) x = r.left() + (r.width() - w) / 2;
    // Text larger than the rectangle is clipped to it. A right-aligned text keeps its end visible;
    // any other keeps its start from moving left of the edge.
    if (w > r.width() || hgt > r.height()) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.drawStaticText(QPoint(align & Qt::AlignRight ? x : std::max(x, r.left()), y), *st);
        p.restore();
    } else {
        p.drawStaticText(QPoint(x, y), *st);
    }
}

void DBGridEx::paintLines(QPainter& p, const std::vector<PlacedColumn>& placed, int lastRowBottom) {
    // Nothing is drawn without a line style or with no placed columns.
    if (gridLineStyle == LineStyle::None || placed.empty()) return;
    const QBrush brush = gridLineStyle == LineStyle::Dotted ? dottedBrush(gridLineColor, bgColor)
                                                            : QBrush(gridLineColor);
    // Row lines run from the indicator strip's edge to the right edge of the last placed column,
    // one at the top of each drawn row. Column lines run at each placed column's left edge down to
    // the last drawn row.
    const int right = placed.back().right;
    if (options_.has(GridOption::RowLines)) {
        for (int y = headerHeight_; y < lastRowBottom; y += rowHeight_) {
            p.fillRect(QRect(indicatorWidth_, y, right - indicatorWidth_ + 1, 1), brush);
        }
    }
    if (options_.has(GridOption::ColLines)) {
        for (const PlacedColumn& pc : placed) {
            fillBands(p, QRect(pc.left, headerHeight_, 1, lastRowBottom - headerHeight_), brush);
        }
    }
}

// The status text takes the bottom row of the status area. The sum line, when shown, lies one row
// above it, with a sunken box per placed column. Each summed column's value is right-aligned with
// two decimals, in the data set's number format, or the Russian one without a set.
void DBGridEx::paintStatus(QPainter& p) {
    const int w = viewport()->width();
    const int h = viewport()->height();
    const QRect area(0, h - statusHeight_, w, statusHeight_);
    p.fillRect(area, colors::kButtonFace);
    QPalette pal;
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Dark, colors::kButtonShadow);
    pal.setColor(QPalette::Mid, colors::kButtonShadow);
    const QRect line(0, h - rowHeight_, w, rowHeight_);
    qDrawShadePanel(&p, line, pal, true, 1);
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(line.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               statusText());
    if (!sumShown_) return;
    const QRect sums(0, h - 2 * rowHeight_, w, rowHeight_);
    qDrawShadePanel(&p, sums, pal, true, 1);
    const text::FormatSettings& fs = ds_ ? ds_->formatSettings() : text::FormatSettings::russian();
    for (const PlacedColumn& pc : placeColumns(geoms(), firstColumn_, indicatorWidth_, w)) {
        const GridColumn& c = *columns_[static_cast<size_t>(pc.index)];
        const QRect box(QPoint(pc.left, sums.top() + 1), QPoint(pc.right, sums.bottom() - 1));
        qDrawShadePanel(&p, box, pal, true, 1);
        if (c.calcSum) {
            p.drawText(box.adjusted(3, 0, -3, 0),
                       Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                       utf8(fs.formatFixed(c.sumValue, 2)));
        }
    }
}

void DBGridEx::setSumLineShown(bool on) {
    // Showing or hiding the sum line changes the status height, and with it how many rows fit, so
    // the layout, first shown row and scroll bars are recomputed.
    if (sumShown_ == on) return;
    sumShown_ = on;
    relayout();
    followCursor();
    updateScrollBars();
    viewport()->update();
}

}  // namespace zentra::grid
