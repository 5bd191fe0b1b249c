// Behaviours around the grid proper: dragging records out (autoDrag), where the find and filter
// windows live (goStayOnTop), the five-step scroll bar of sets without record numbers, columns
// that follow their field's label and visibility, and the progress window's animation.
#include <QDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

#include "grid_fixture.h"
#include "progress_window.h"

using namespace gridtest;

namespace {

// Adds only the held-button move to the shared fixture; each test below builds its own grid and
// data set through it.
class Behaviour : public GridFixture {
  protected:
    // Moves the pointer over the viewport with the left button held.
    void moveHeld(QPoint pos) {
        QWidget* vp = grid->viewport();
        // The event's own button is NoButton while its held buttons are LeftButton, which is how a
        // drag differs from plain hovering; the global point is mapped from the same position so
        // the two agree.
        QMouseEvent ev(QEvent::MouseMove, QPointF(pos), QPointF(vp->mapToGlobal(pos)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
        // Lets anything the move queued run before the caller checks the grid, such as a call to
        // the drag starter or a repaint.
        QApplication::processEvents();
    }
};

// A set that, like a live cursor over a server, cannot say which record number it stands on.
class UnsequencedSet : public data::MemoryDataSet {
  public:
    using MemoryDataSet::MemoryDataSet;
    // Returning false makes the grid treat the set as one that cannot give a record number, so it
    // switches to the five-step scroll bar tested below.
    bool isSequenced() const override { return false; }
};

// Row k carries FID k and a name built from the same number, so a record's position and its key
// always agree; the set is opened before it is returned.
std::unique_ptr<data::MemoryDataSet> makeUnsequenced(int n) {
    std::vector<std::vector<data::Value>> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({i, "Запись " + std::to_string(i)});
    auto ds = std::make_unique<UnsequencedSet>(std::vector<data::FieldDef>{
        {"FID", "", data::FieldKind::Integer}, {"FNAME", "", data::FieldKind::Text, 40}});
    ds->setInitialRows(std::move(rows));
    ds->open();
    return ds;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// autoDrag

TEST_F(Behaviour, AutoDragStartsOnlyFromTheDataAfterTheDragDistance) {
    // Every movement below is a multiple of the platform's drag threshold or one pixel short of
    // it, so the cases hold whatever the style sets it to.
    const int dist = QApplication::startDragDistance();
    enum class Where { Data, Title, Indicator };
    struct Case {
        const char* name;
        bool autoDrag;
        Where where;
        int moveBy;         // pixels to the right (and down for the indicator) with the button held
        bool releaseFirst;  // the button goes up before the move
        int drags;
    } cases[] = {
        {"off", false, Where::Data, 3 * dist, false, 0},
        {"short of the distance", true, Where::Data, dist - 1, false, 0},
        {"at the distance", true, Where::Data, dist, false, 1},
        {"far", true, Where::Data, 4 * dist, false, 1},
        {"after release", true, Where::Data, 3 * dist, true, 0},
        {"title press moves columns", true, Where::Title, 3 * dist, false, 0},
        {"indicator press sizes rows", true, Where::Indicator, 3 * dist, false, 0},
    };
    // Each case builds a fresh 20-record grid and resets it at the end, so autoDrag, the drag
    // starter and the mouse state of one case never reach the next.
    for (const Case& c : cases) {
        build(20);
        grid->autoDrag = c.autoDrag;
        std::vector<std::pair<QByteArray, QString>> drags;
        // The starter takes ownership of the mime data: it copies the record payload and the text,
        // then deletes it, so no real drag-and-drop loop is run.
        grid->setDragStarter([&](QMimeData* m) {
            drags.emplace_back(m->data(DBGridEx::recordMimeType()), m->text());
            delete m;
        });
        QPoint at;
        // Column 1 of row 2 is the third shown row; a press in its data makes that record current,
        // which is what the drag must carry.
        const QRect cell = grid->cellRect(1, 2);
        if (c.where == Where::Data) at = QPoint(cell.left() + 10, cell.center().y());
        if (c.where == Where::Title)
            at = QPoint(cell.left() + 10, grid->headerHeight() / 2);
        if (c.where == Where::Indicator)
            at = QPoint(4, grid->headerHeight() + 2 * grid->rowHeight());  // a row's bottom
        QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (c.releaseFirst) QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
        // Only the indicator case moves diagonally, since a row border is dragged up or down. With
        // a threshold of 10 and moveBy = 30, the two moves are (15, 15) and then (30, 30) from the
        // press.
        const bool down = c.where == Where::Indicator;
        // Gets there in two steps; once a drag began, moving on must not start another.
        moveHeld(at + QPoint(c.moveBy / 2, down ? c.moveBy / 2 : 0));
        moveHeld(at + QPoint(c.moveBy, down ? c.moveBy : 0));
        // Runs only when a drag is expected: the extra 5 pixels keep the pointer past the
        // threshold, so a second starter call would raise the count to 2.
        if (c.drags == 1) moveHeld(at + QPoint(c.moveBy + 5, 0));
        EXPECT_EQ(static_cast<int>(drags.size()), c.drags) << c.name;
        if (c.drags == 1 && !drags.empty()) {
            // The pressed record is the one dragged.
            EXPECT_EQ(id(), 3) << c.name;
            // The record payload is the current bookmark written as a decimal number, so a drop
            // target can return to the same record.
            EXPECT_EQ(drags[0].first, QByteArray::number(static_cast<qulonglong>(ds->bookmark())))
                << c.name;
            EXPECT_EQ(drags[0].second, QStringLiteral("Товар 3")) << c.name;
        }
        // Releasing at the end leaves no button held before the grid is destroyed.
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(errors.empty()) << c.name;
        // Resetting here, not at the top of the loop, frees the grid while the lambda's captured
        // vector is still alive.
        grid.reset();
    }
}

TEST_F(Behaviour, AutoDragOverAnEmptySetDragsNothing) {
    // An empty set still paints one empty row, so there is a data cell to press on with no record
    // behind it.
    build(0);
    grid->autoDrag = true;
    int drags = 0;
    grid->setDragStarter([&](QMimeData* m) {
        ++drags;
        delete m;
    });
    // Row 0 is that single empty row; the move below goes four thresholds, far past the distance,
    // and still no drag may start.
    const QRect cell = grid->cellRect(1, 0);
    const QPoint at(cell.left() + 10, cell.center().y());
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    moveHeld(at + QPoint(4 * QApplication::startDragDistance(), 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(drags, 0);
    EXPECT_TRUE(errors.empty());
}

// ---------------------------------------------------------------------------------------------
// goStayOnTop

TEST_F(Behaviour, FindAndFilterWindowsAreModelessOnlyWithStayOnTopInAForm) {
    struct Case {
        bool stayOnTop;
        bool inForm;
        bool modeless;
    } cases[] = {
        {true, true, true},
        {true, false, false},
        {false, true, false},
        {false, false, false},
    };
    for (const Case& c : cases) {
        build(10);
        auto form = std::make_unique<QWidget>();
        // Without a parent there is no form to own the windows, so StayOnTop alone still gives
        // modal dialogs, as the second case expects.
        if (c.inForm) grid->setParent(form.get());
        grid->setOption(GridOption::StayOnTop, c.stayOnTop);
        // The find window is a QDialog and the filter window a plain QWidget, so both kinds get
        // the same treatment when attached.
        auto* find = new QDialog;
        auto* filter = new QWidget;
        grid->attachServiceWindow(DBGridEx::ServiceWindow::Find, find);
        grid->attachServiceWindow(DBGridEx::ServiceWindow::Filter, filter);
        // std::to_string of a bool gives "1" or "0", so the names read "11", "10", "01" and "00",
        // StayOnTop first.
        const std::string name = std::to_string(c.stayOnTop) + std::to_string(c.inForm);
        EXPECT_EQ(grid->serviceWindowOwner(), c.modeless ? form.get() : nullptr) << name;
        for (QWidget* w : {static_cast<QWidget*>(find), filter}) {
            EXPECT_EQ(w->windowModality(), c.modeless ? Qt::NonModal : Qt::ApplicationModal)
                << name;
            EXPECT_TRUE(w->isWindow()) << name;
            // A modeless window is parented to the form and marked Qt::Tool, which keeps it above
            // the form without blocking it; a modal one stays a top-level dialog.
            if (c.modeless) {
                EXPECT_EQ(w->parentWidget(), form.get()) << name;
                EXPECT_EQ(w->windowType(), Qt::Tool) << name;
            } else {
                EXPECT_EQ(w->windowType(), Qt::Dialog) << name;
            }
        }
        // The grid frees its windows, also those a form is the parent of.
        QPointer<QWidget> pf(find), pl(filter);
        // QPointer turns null when its widget is deleted, so the two checks show that destroying
        // the grid deleted both windows even where the form was their parent.
        grid.reset();
        EXPECT_TRUE(pf.isNull()) << name;
        EXPECT_TRUE(pl.isNull()) << name;
    }
}

TEST_F(Behaviour, ChangingStayOnTopMovesWindowsAlreadyMade) {
    build(10);
    QWidget form;
    grid->setParent(&form);
    form.show();
    auto* find = new QWidget;
    grid->attachServiceWindow(DBGridEx::ServiceWindow::Find, find);
    // A window attached before StayOnTop is set starts application-modal; setting the option
    // afterwards must turn it modeless and hand it to the form without attaching it again.
    EXPECT_EQ(find->windowModality(), Qt::ApplicationModal);
    grid->setOption(GridOption::StayOnTop, true);
    EXPECT_EQ(find->windowModality(), Qt::NonModal);
    EXPECT_EQ(find->parentWidget(), &form);
    grid->showServiceWindow(DBGridEx::ServiceWindow::Find);
    EXPECT_TRUE(find->isVisible());
    // Re-parenting on the way back must not lose a shown window.
    grid->setOption(GridOption::StayOnTop, false);
    // Going back to modal re-parents the window, which in Qt hides a shown widget unless it is
    // shown again.
    EXPECT_EQ(find->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(find->isVisible());
    find->hide();
    grid.reset();  // before the form, which would otherwise free the grid first
}

TEST_F(Behaviour, ModelessFindWindowKeepsTheRowHighlightedWithoutFocus) {
    build(10);
    QWidget form;
    grid->setParent(&form);
    QWidget elsewhere(&form);
    form.show();
    grid->show();
    elsewhere.show();
    // Focus goes to a sibling so the grid paints as unfocused; whether the current row keeps the
    // selection colour then depends only on the find window.
    form.activateWindow();
    elsewhere.setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(grid->hasFocus());
    // Column 4 of row 0 lies on the current row but is not the current cell, so its right edge
    // shows the row's colour and not the focused-cell frame.
    const QRect other = grid->cellRect(4, 0);
    const QPoint probe(other.right() - 2, other.center().y());
    struct Step {
        const char* name;
        bool stayOnTop;
        bool attach;
        QColor row;
    } steps[] = {
        {"no window", true, false, colors::kButtonFace},
        {"modeless window", true, true, colors::kHighlight},
        {"window made modal", false, true, colors::kButtonFace},
        {"modeless again", true, true, colors::kHighlight},
    };
    for (const Step& s : steps) {
        grid->setOption(GridOption::StayOnTop, s.stayOnTop);
        // The window is attached once; the third step keeps it but clears StayOnTop so it turns
        // modal, and the fourth turns it modeless again with no new window.
        if (s.attach && !grid->serviceWindow(DBGridEx::ServiceWindow::Find))
            grid->attachServiceWindow(DBGridEx::ServiceWindow::Find, new QWidget);
        EXPECT_EQ(shot().pixelColor(probe), s.row) << s.name;
    }
    grid.reset();
}

// ---------------------------------------------------------------------------------------------
// Scroll bar of sets without record numbers

TEST_F(Behaviour, UnsequencedSetGetsTheFiveStepBar) {
    build(10);
    auto un = makeUnsequenced(200);
    grid->setDataSet(un.get());
    ds = std::move(un);
    QApplication::processEvents();
    QScrollBar* v = grid->verticalScrollBar();
    const int page = grid->visibleRowCount();
    ASSERT_GT(page, 2);
    EXPECT_EQ(v->minimum(), 0);
    // Positions 0..4 mean first record, a page up, somewhere between, a page down, last record, as
    // the thumb table below traces.
    EXPECT_EQ(v->maximum(), 4);
    EXPECT_EQ(v->pageStep(), 0);
    struct Step {
        const char* name;
        std::function<void()> act;
        int id;   // record after the step
        int pos;  // bar position after the step
    } steps[] = {
        {"opened", [] {}, 1, 0},
        {"down", [&] { key(Qt::Key_Down); }, 2, 2},
        {"ctrl+end", [&] { key(Qt::Key_End, Qt::ControlModifier); }, 200, 4},
        {"ctrl+home", [&] { key(Qt::Key_Home, Qt::ControlModifier); }, 1, 0},
        {"line down", [&] { v->triggerAction(QAbstractSlider::SliderSingleStepAdd); }, page + 1, 2},
        {"to bottom", [&] { v->triggerAction(QAbstractSlider::SliderToMaximum); }, 200, 4},
        {"to top", [&] { v->triggerAction(QAbstractSlider::SliderToMinimum); }, 1, 0},
    };
    // Each step also checks that the maximum stays 4, so no move rebuilds the bar as a
    // record-number range.
    for (const Step& s : steps) {
        s.act();
        QApplication::processEvents();
        EXPECT_EQ(id(), s.id) << s.name;
        EXPECT_EQ(v->value(), s.pos) << s.name;
        EXPECT_EQ(v->maximum(), 4) << s.name;
    }
    // A released thumb: 0 first, 1 a page up, 2 stays, 3 a page down, 4 last.
    ds->moveTo(99);
    struct Thumb {
        int at;
        int idAfter;
        int posAfter;
    } thumbs[] = {
        {3, 100 + page, 2}, {1, 100, 2}, {2, 100, 2}, {4, 200, 4}, {0, 1, 0}, {3, 1 + page, 2},
    };
    // Traced from record 100: thumb at 3 goes a page down to 100 + page and the bar springs back
    // to 2; at 1 a page up returns to 100; at 2 nothing moves; 4 jumps to record 200; 0 to record
    // 1; then 3 goes a page down to 1 + page.
    for (const Thumb& t : thumbs) {
        // Pressing, moving and releasing the slider in this order makes the grid act on the
        // released position and not on each tracking value.
        v->setSliderDown(true);
        v->setSliderPosition(t.at);
        v->setSliderDown(false);  // the release
        QApplication::processEvents();
        EXPECT_EQ(id(), t.idAfter) << "thumb at " << t.at;
        EXPECT_EQ(v->value(), t.posAfter) << "thumb at " << t.at;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(Behaviour, SequencedSetKeepsTheRecordBar) {
    build(200);
    QScrollBar* v = grid->verticalScrollBar();
    EXPECT_EQ(v->minimum(), 1);
    EXPECT_EQ(v->maximum(), 200);
    // A sequenced set keeps a record-number bar: range 1..count with one page equal to the shown
    // rows.
    EXPECT_EQ(v->pageStep(), grid->visibleRowCount());
    ds->moveTo(120);
    // The bar is one-based while moveTo counts from 0, so index 120 reads as 121.
    EXPECT_EQ(v->value(), 121);
    // After a thumb release on this bar, 3 is taken as a record number and not as one of the five
    // steps.
    v->setSliderDown(true);
    v->setSliderPosition(3);
    v->setSliderDown(false);
    EXPECT_EQ(id(), 3);  // a record number, not a step
}

// ---------------------------------------------------------------------------------------------
// Columns that follow their field

TEST_F(Behaviour, LinkedColumnsFollowFieldLabelAndVisibility) {
    build(10);
    grid->column(1).linkField = true;  // FNAME
    grid->column(4).linkField = true;  // FPRICE
    grid->column(2).linkField = false;
    // The column is linked, so this caption must give way to the field's label, as every step
    // checks.
    grid->column(1).setCaption({"Своя подпись"});
    struct Step {
        const char* name;
        int field;  // data set field changed (-1: label only)
        bool visible;
        bool nameShown, stateShown, priceShown;
    } steps[] = {
        {"hide FNAME", 1, false, false, true, true},
        {"hide FSTATE: its column is not linked", 2, false, false, true, true},
        {"hide FPRICE", 4, false, false, true, false},
        {"show FNAME", 1, true, true, true, false},
        {"show FPRICE", 4, true, true, true, true},
    };
    // The label is changed before any step, and the first step's caption check must already see
    // it.
    ds->field(1).label = "Наименование";
    for (const Step& s : steps) {
        // Each step changes one field; the expected flags carry over earlier steps, e.g. FNAME
        // stays hidden through the second and third steps.
        ds->setFieldVisible(s.field, s.visible);
        QApplication::processEvents();
        EXPECT_EQ(grid->column(1).visible(), s.nameShown) << s.name;
        EXPECT_EQ(grid->column(2).visible(), s.stateShown) << s.name;
        EXPECT_EQ(grid->column(4).visible(), s.priceShown) << s.name;
        // The linked caption is the field's label, the other keeps its own.
        EXPECT_EQ(grid->column(1).title.caption, QStringList{"Наименование"}) << s.name;
        EXPECT_EQ(grid->column(4).title.caption, QStringList{"FPRICE"}) << s.name;
        // A hidden column is not painted.
        EXPECT_EQ(grid->cellRect(1, 0).isEmpty(), !s.nameShown) << s.name;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(Behaviour, HidingTheCurrentLinkedColumnMovesTheCursorToAShownOne) {
    build(10);
    // Every column follows its field, so hiding any field hides the column showing it.
    for (int i = 0; i < grid->columnCount(); ++i) grid->column(i).linkField = true;
    struct Step {
        int current;
        int hideField;
        int after;
    } steps[] = {{1, 1, 2}, {4, 4, 3}};
    for (const Step& s : steps) {
        // Showing every field first lets each step start with all columns visible, whatever the
        // step before hid.
        for (int f = 0; f < ds->fieldCount(); ++f) ds->setFieldVisible(f, true);
        grid->setCurrentColumn(s.current);
        ASSERT_EQ(grid->currentColumn(), s.current);
        ds->setFieldVisible(s.hideField, false);
        EXPECT_EQ(grid->currentColumn(), s.after) << s.hideField;
        EXPECT_TRUE(grid->column(grid->currentColumn()).visible());
    }
}

TEST_F(Behaviour, LinkedColumnOfAFieldHiddenBeforeOpeningStartsHidden) {
    std::vector<data::FieldDef> defs = {{"FID", "", data::FieldKind::Integer},
                                        {"FNAME", "Имя", data::FieldKind::Text, 20}};
    // The field is hidden in its definition, so the grid cannot learn it from a visibility change
    // made while it watches.
    defs[1].visible = false;
    data::MemoryDataSet set(defs);
    set.setInitialRows({{1, "а"}, {2, "б"}});
    DBGridEx g;
    g.addColumn("FID");
    g.addColumn("FNAME").linkField = true;
    // The set is attached before open(), so the linked column must take the hidden state and the
    // label "Имя" when the set opens.
    g.setDataSet(&set);
    set.open();
    EXPECT_FALSE(g.column(1).visible());
    EXPECT_EQ(g.column(1).title.caption, QStringList{"Имя"});
    g.setDataSet(nullptr);
}

TEST_F(Behaviour, DefaultColumnsOnlyForVisibleFields) {
    struct Case {
        std::vector<bool> visible;
        QStringList columns;
    } cases[] = {
        {{true, true, true}, {"FID", "FNAME", "FDATE"}},
        {{true, false, true}, {"FID", "FDATE"}},
        {{false, false, false}, {}},
    };
    for (const Case& c : cases) {
        std::vector<data::FieldDef> defs = {{"FID", "", data::FieldKind::Integer},
                                            {"FNAME", "", data::FieldKind::Text, 20},
                                            {"FDATE", "", data::FieldKind::Date}};
        // Only the visible flags differ between cases; with all three hidden the grid must end up
        // with no columns at all.
        for (size_t i = 0; i < defs.size(); ++i) defs[i].visible = c.visible[i];
        data::MemoryDataSet set(defs);
        set.open();
        DBGridEx g;
        g.setDataSet(&set);
        QStringList names;
        for (int i = 0; i < g.columnCount(); ++i) names << g.column(i).fieldName;
        EXPECT_EQ(names, c.columns);
        g.setDataSet(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Progress window animation

TEST(ProgressAnimation, FrameFollowsTheClock) {
    using A = popups::ProgressAnimation;
    struct Case {
        qint64 ms;
        int frame;
    } cases[] = {{-5, 0},
                 {0, 0},
                 {A::kFrameMs - 1, 0},
                 {A::kFrameMs, 1},
                 {A::kFrameMs * A::kFrames - 1, A::kFrames - 1},
                 {A::kFrameMs * A::kFrames, 0},
                 {A::kFrameMs * (3 * A::kFrames + 5) + 7, 5}};
    // Frames wrap every kFrameMs·kFrames ms and negative times give frame 0; the last case is
    // three whole cycles plus five frames plus 7 ms, so frame 5.
    for (const Case& c : cases) EXPECT_EQ(A::frameAt(c.ms), c.frame) << c.ms;
}

TEST(ProgressAnimation, EveryFrameLooksDifferentAndTheSameFrameTheSame) {
    using A = popups::ProgressAnimation;
    // Each frame is painted on a fresh white 48×48 image, so comparing images compares only what
    // paintFrame drew.
    auto render = [](int frame) {
        QImage img(48, 48, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        A::paintFrame(p, img.rect(), frame);
        return img;
    };
    std::vector<QImage> frames;
    for (int f = 0; f < A::kFrames; ++f) frames.push_back(render(f));
    const QImage blank = [] {
        QImage img(48, 48, QImage::Format_ARGB32);
        img.fill(Qt::white);
        return img;
    }();
    // Per frame: it draws something, drawing it again gives the same pixels, and it differs from
    // each later frame, which covers every pair once.
    for (int a = 0; a < A::kFrames; ++a) {
        EXPECT_NE(frames[a], blank) << a;
        EXPECT_EQ(render(a), frames[a]) << a;
        for (int b = a + 1; b < A::kFrames; ++b) EXPECT_NE(frames[a], frames[b]) << a << " " << b;
    }
}

TEST(ProgressAnimation, WindowAnimatesWhileShownAndStopsWhenHidden) {
    popups::ProgressWindow* w = popups::showProgress(QStringLiteral("Выполняется отметка записей ..."));
    ASSERT_NE(w->animation(), nullptr);
    EXPECT_TRUE(w->animation()->isVisible());
    EXPECT_TRUE(w->animation()->running());
    EXPECT_TRUE(w->findChildren<QProgressBar*>().isEmpty());  // no busy bar any more
    // The shown picture changes as time goes by.
    const QImage first = w->animation()->grab().toImage();
    const int f0 = w->animation()->frame();
    // Waiting three frame periods gives the animation's clock time to advance, so the frame index
    // and the grabbed picture must both change.
    QTest::qWait(popups::ProgressAnimation::kFrameMs * 3);
    const int f1 = w->animation()->frame();
    EXPECT_NE(f0, f1);
    EXPECT_NE(w->animation()->grab().toImage(), first);
    w->hide();
    // Hiding alone must stop the animation, before closeProgress is called.
    EXPECT_FALSE(w->animation()->running());
    popups::closeProgress(w);
}

TEST_F(Behaviour, MarkingAllPaintsTheProgressWindowBeforeTheWorkStarts) {
    build(20);
    grid->setOption(GridOption::MultiSelect, true);
    // Counts the paints the progress window and its parts have had.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                for (QObject* p = o; p; p = p->parent()) {
                    if (qobject_cast<popups::ProgressWindow*>(p)) ++paints;
                }
            }
            // Returning false lets every event, paints included, reach its widget unchanged.
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    int paintsAtStart = -1;
    QString message;
    grid->onCanMultiSelect = [&](bool&) {
        // Only the first call samples, because at that point the marking work has just begun; a
        // positive count shows the window was painted before it.
        if (paintsAtStart >= 0) return;
        paintsAtStart = counter.paints;
        // Top-level widgets are scanned for a visible progress window so its message can be
        // compared after the work.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* pw = qobject_cast<popups::ProgressWindow*>(w); pw && pw->isVisible())
                message = pw->message();
        }
    };
    // The handler never touches its flag, and the test expects all 20 records marked.
    key(Qt::Key_Insert, Qt::ControlModifier);
    // The filter is removed before the counter, a local object, goes out of scope.
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(message, QStringLiteral("Выполняется отметка записей ..."));
    EXPECT_GT(paintsAtStart, 0);  // the user sees the message while the work runs
    EXPECT_EQ(grid->marks().size(), 20u);
}
