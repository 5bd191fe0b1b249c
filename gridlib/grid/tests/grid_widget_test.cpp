// The grid as a widget over an in-memory data set: keys, marks, auto-search, deletion and
// insertion, mouse drags, menus, and pixel probes of the painting.
#include <QMenu>

#include <functional>

#include "grid_fixture.h"
#include "pick_list_popup.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QToolButton>
#include <QToolTip>

#include "popup_calendar.h"
#include "progress_window.h"
#include "record_search.h"
#include "search_dataset.h"

using namespace gridtest;

namespace {

// Adds nothing to the shared fixture; the tests build their grids with it.
class Grid : public GridFixture {};

}  // namespace

TEST_F(Grid, KeyTable) {
    build(50);
    ASSERT_TRUE(grid->hasFocus());
    // One page is the number of fully shown rows; PageDown and PageUp move by it, so at least four
    // rows are needed for the trace.
    const int page = grid->visibleRowCount();
    ASSERT_GT(page, 3);
    grid->column(3).setVisible(false);  // FNEW hidden: Left/Right skip it
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        int id;      // record after the key
        int column;  // current column after the key
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 2, 0},
        {Qt::Key_Down, Qt::NoModifier, 3, 0},
        {Qt::Key_Up, Qt::NoModifier, 2, 0},
        {Qt::Key_PageDown, Qt::NoModifier, 2 + page, 0},
        {Qt::Key_PageUp, Qt::NoModifier, 2, 0},
        {Qt::Key_Right, Qt::NoModifier, 2, 1},
        {Qt::Key_Right, Qt::NoModifier, 2, 2},
        {Qt::Key_Right, Qt::NoModifier, 2, 4},  // over the hidden column
        {Qt::Key_Right, Qt::NoModifier, 2, 4},  // the last visible column stays
        {Qt::Key_Left, Qt::NoModifier, 2, 2},
        {Qt::Key_Home, Qt::NoModifier, 2, 0},
        {Qt::Key_End, Qt::NoModifier, 2, 4},
        {Qt::Key_End, Qt::ControlModifier, 50, 4},
        {Qt::Key_Down, Qt::NoModifier, 50, 4},  // nothing below the last record
        {Qt::Key_Home, Qt::ControlModifier, 1, 4},
        {Qt::Key_Up, Qt::NoModifier, 1, 4},
        {Qt::Key_Shift, Qt::NoModifier, 1, 4},  // a modifier alone does nothing
    };
    // Each step acts from where the previous one left, so a failure message names the step by its
    // index.
    int n = 0;
    for (const Step& s : steps) {
        key(s.key, s.mods);
        EXPECT_EQ(id(), s.id) << "step " << n;
        EXPECT_EQ(grid->currentColumn(), s.column) << "step " << n;
        ++n;
    }
    EXPECT_TRUE(errors.empty());
}

// Ten records with the cursor on the last; a single Up must reach the ninth and not jump further.
TEST_F(Grid, FirstUpwardMoveAtTheLastRecordMovesOneRow) {
    build(10);
    ds->last();
    key(Qt::Key_Up);
    EXPECT_EQ(id(), 9);
}

TEST_F(Grid, HomeAndJumpsLeftBringTheColumnOnScreen) {
    build(5, {200, 200});  // narrow: one or two columns fit
    key(Qt::Key_End);
    EXPECT_EQ(grid->currentColumn(), 4);
    EXPECT_GT(grid->firstDisplayedColumn(), 0);
    EXPECT_FALSE(grid->cellRect(4, 0).isEmpty());
    key(Qt::Key_Home);
    EXPECT_EQ(grid->firstDisplayedColumn(), 0);
    EXPECT_FALSE(grid->cellRect(0, 0).isEmpty());
    key(Qt::Key_End);
    // Moving from column 4 several columns left must scroll so column 1 becomes the first shown,
    // not merely somewhere on screen.
    grid->setCurrentColumn(1);  // a jump of several columns to the left
    EXPECT_EQ(grid->firstDisplayedColumn(), 1);
    EXPECT_FALSE(grid->cellRect(1, 0).isEmpty());
}

TEST_F(Grid, InsMarksAskingTheHostAndMovesDown) {
    build(20);
    grid->setOption(GridOption::MultiSelect, true);
    bool allow = true;
    int asked = 0;
    grid->onCanMultiSelect = [&](bool& can) {
        ++asked;
        can = allow;
    };
    // Ins marks the current record, then moves down: the first record marked, the cursor on the
    // second.
    key(Qt::Key_Insert);
    EXPECT_EQ(id(), 2);
    EXPECT_TRUE(grid->marks().isSelected(ds->bookmarkAt(0)));
    allow = false;
    key(Qt::Key_Up);
    key(Qt::Key_Insert);  // refused: the mark stays, the cursor still moves down
    EXPECT_TRUE(grid->marks().isSelected(ds->bookmarkAt(0)));
    EXPECT_EQ(id(), 2);
    allow = true;
    key(Qt::Key_Up);
    // Up returns to the first record; with the host allowing again, Ins removes its mark.
    key(Qt::Key_Insert);  // toggles off
    EXPECT_FALSE(grid->marks().isSelected(ds->bookmarkAt(0)));
    // Three presses, three questions: the host is asked even when a press would only unmark.
    EXPECT_EQ(asked, 3);

    // Ctrl+Ins marks every record the host allows and comes back to where it was.
    ds->moveTo(5);
    // The host here allows records whose first field is even; of 20 records 10 end marked, the
    // second record among them and the third not.
    grid->onCanMultiSelect = [&](bool& can) { can = ds->value(0).toInt() % 2 == 0; };
    key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(grid->marks().size(), 10u);
    EXPECT_TRUE(grid->marks().isSelected(ds->bookmarkAt(1)));
    EXPECT_FALSE(grid->marks().isSelected(ds->bookmarkAt(2)));
    // The sweep over all records ends on the index it started from, with the data set's controls
    // enabled again.
    EXPECT_EQ(ds->recNo(), 5);
    EXPECT_FALSE(ds->controlsDisabled());
    // Shift+Ins removes every mark at once.
    key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(grid->marks().empty());

    // Without goMultiSelect Ins does nothing.
    grid->setOption(GridOption::MultiSelect, false);
    key(Qt::Key_Insert);
    EXPECT_TRUE(grid->marks().empty());
    EXPECT_EQ(ds->recNo(), 5);
}

TEST_F(Grid, AutoSearchFindsPrefixesKeepsTextOnFailureAndIgnoresShift) {
    build(30);
    // EditOnEnter and AutoSearching together make typed letters search instead of opening the
    // editor.
    grid->setOptions(
        GridOptions(grid->options()).set(GridOption::EditOnEnter).set(GridOption::AutoSearching));
    grid->setCurrentColumn(1);
    int before = 0, after = 0;
    grid->onBeforeAutoSearching = [&] { ++before; };
    grid->onAfterAutoSearching = [&] { ++after; };
    typeText(grid.get(), QStringLiteral("бол"));
    EXPECT_EQ(grid->autoSearchText(), QStringLiteral("бол"));
    EXPECT_EQ(id(), 4);  // "Болт М6": case-insensitive prefix
    // A capital letter arrives after a Shift press of its own; the Shift must not clear the text.
    QTest::keyPress(grid.get(), Qt::Key_Shift);
    QTest::keyClick(grid.get(), Qt::Key_T, Qt::ShiftModifier);  // "T": no name goes on so
    QTest::keyRelease(grid.get(), Qt::Key_Shift);
    // A capital "T" matches no name after "бол", so the search fails and keeps the text it had.
    EXPECT_EQ(grid->autoSearchText(), QStringLiteral("бол"));  // failure keeps the old text
    EXPECT_EQ(id(), 4);
    QTest::keyPress(grid.get(), Qt::Key_Shift);
    typeText(grid.get(), QStringLiteral("Т М8"), Qt::ShiftModifier);
    EXPECT_EQ(grid->autoSearchText(), QStringLiteral("болТ М8"));
    EXPECT_EQ(id(), 7);
    EXPECT_EQ(before, after);
    // Eight steps, each calling both handlers: 3 for "бол", 1 for the failed "T" and 4 for "Т М8";
    // Shift pressed alone calls neither.
    EXPECT_EQ(before, 8);
    key(Qt::Key_Down);  // navigation ends the search
    EXPECT_TRUE(grid->autoSearchText().isEmpty());
    // AutoSearchingField searches its own column wherever the cursor is.
    grid->autoSearchingField = QStringLiteral("fname");
    grid->setCurrentColumn(0);
    typeText(grid.get(), QStringLiteral("товар 2"));
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_EQ(id(), 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Grid, TypingOpensTheEditorOrSearchesByOptions) {
    build(10);
    grid->setCurrentColumn(1);
    // A letter on an editable text cell opens the editor with the letter as its whole text; Escape
    // then leaves the stored value as it was.
    QTest::keyClick(grid.get(), Qt::Key_X);
    ASSERT_TRUE(grid->editing());
    EXPECT_EQ(grid->editor()->text(), QStringLiteral("x"));  // the typed letter replaces the text
    key(Qt::Key_Escape);
    EXPECT_FALSE(grid->editing());
    EXPECT_EQ(ds->value(1).toText(), "Товар 1");
    // A pick-list cell opens read-only and keeps its text.
    grid->setCurrentColumn(2);
    QTest::keyClick(grid.get(), Qt::Key_Q);
    ASSERT_TRUE(grid->editing());
    EXPECT_TRUE(grid->editor()->isReadOnly());
    EXPECT_EQ(grid->editor()->text(), QStringLiteral("Есть"));
    key(Qt::Key_Escape);
    // Read-only grid: typing never opens an editor.
    grid->readOnly = true;
    QTest::keyClick(grid.get(), Qt::Key_Q);
    EXPECT_FALSE(grid->editing());
}

TEST_F(Grid, PickListDropDownStoresTheChosenValue) {
    build(10);
    grid->setCurrentColumn(2);
    key(Qt::Key_Return);
    ASSERT_TRUE(grid->editing());
    ASSERT_NE(grid->editorButton(), nullptr);
    // Alt+Down opens the pick list from the editor.
    QTest::keyClick(grid->editor(), Qt::Key_Down, Qt::AltModifier);
    popups::PickListPopup* popup = grid->editor()->pickListPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->list()->count(), 2);
    EXPECT_EQ(popup->list()->item(1)->text(), QStringLiteral("нет на складе"));
    // The list opens on the row matching the cell's value, the first of its two entries.
    EXPECT_EQ(popup->list()->currentRow(), 0);  // the current value is preselected
    popup->list()->setCurrentRow(1);
    QTest::keyClick(popup->list(), Qt::Key_Return);
    EXPECT_EQ(grid->editor()->text(), QStringLiteral("Нет"));
    // Choosing an entry writes its stored value into the field at once; the Return below only
    // posts the record.
    EXPECT_EQ(ds->value(2).toInt(), 0);
    QTest::keyClick(grid->editor(), Qt::Key_Return);
    EXPECT_FALSE(grid->editing());
    EXPECT_EQ(ds->state(), data::DataSetState::Browse);
    EXPECT_EQ(ds->valueAt(0, 2).toInt(), 0);
}

TEST_F(Grid, CheckBoxToggles) {
    build(5);
    grid->setCurrentColumn(3);
    struct Case {
        int row;
        int before, after;
    } cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 5, 0}};  // neither value: becomes the false value
    // Return toggles without opening an editor and Down posts; the value 5 is neither the true nor
    // the false value and is set to the false one.
    for (const Case& c : cases) {
        ds->moveTo(c.row);
        ASSERT_EQ(ds->value(3).toInt(), c.before);
        key(Qt::Key_Return);
        EXPECT_FALSE(grid->editing());  // toggled, not edited
        EXPECT_EQ(ds->value(3).toInt(), c.after) << c.row;
        key(Qt::Key_Down);  // moving on posts
        EXPECT_EQ(ds->valueAt(c.row, 3).toInt(), c.after);
    }
}

TEST_F(Grid, DeleteAsksAndRemovesInsertAdds) {
    build(5);
    ds->moveTo(1);
    answer = false;
    // F8 deletes after asking; the question joins a caption and a message with "|", and answering
    // no keeps all 5 records.
    key(Qt::Key_F8);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              QStringLiteral("Внимание !|Вы действительно хотите удалить текущую запись ?"));
    EXPECT_EQ(ds->recordCount(), 5);
    answer = true;
    grid->setOption(GridOption::ConfirmDelete, false);  // asks all the same
    key(Qt::Key_F8);
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(ds->recordCount(), 4);
    // After deleting the second record the cursor lands on the record that followed it.
    EXPECT_EQ(id(), 3);
    EXPECT_EQ(grid->statusText(), QStringLiteral("записей: 4"));
    // F7 inserts a record and posts it at once, bringing the count back to 5.
    key(Qt::Key_F7);
    EXPECT_EQ(ds->recordCount(), 5);
    EXPECT_EQ(ds->state(), data::DataSetState::Browse);  // posted at once
    // With deletion switched off F8 does nothing, not even ask.
    grid->setOption(GridOption::Delete, false);
    key(Qt::Key_F8);
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(Grid, EmptyDataSetShowsOneEmptyRow) {
    build(0);
    int drawCalls = 0;
    // The draw handler runs only for rows with a record behind them, so the empty row must call it
    // no times.
    grid->onDrawColumnData = [&](GridColumn&, CellLook&) { ++drawCalls; };
    grid->striped.active = true;
    const QImage img = shot();
    EXPECT_EQ(grid->statusText(), QStringLiteral("записей: 0"));
    EXPECT_EQ(drawCalls, 0);
    // The first row is painted (striped), the second is not.
    const QRect r0 = grid->cellRect(0, 0);  // the focused cell
    const QRect r1 = grid->cellRect(1, 1);
    // Inside the focused cell the window colour shows; elsewhere on the row the selection colour.
    EXPECT_EQ(img.pixelColor(r0.right() - 3, r0.center().y()), colors::kWindow);   // focused cell
    EXPECT_EQ(img.pixelColor(grid->cellRect(4, 0).center()), colors::kHighlight);  // selected row
    EXPECT_EQ(img.pixelColor(r1.center()), grid->bgColor);
    // No check box on the empty row.
    const QRect box = grid->cellRect(3, 0);
    // The check-box column shows only the row's selection colour, so no box is drawn on the empty
    // row.
    EXPECT_EQ(img.pixelColor(box.center()), colors::kHighlight);
    // Return on the empty row opens no editor and reports no error.
    key(Qt::Key_Return);
    EXPECT_FALSE(grid->editing());
    EXPECT_TRUE(errors.empty());
}

TEST_F(Grid, StripesFollowRecordsWhenScrollingOneRow) {
    build(50);
    grid->striped.active = true;
    grid->setOption(GridOption::RowSelect, false);
    grid->setCurrentColumn(0);
    const int rows = grid->visibleRowCount();
    // Rows 1 and 2 of column 4 are sampled at their right edge, away from the text.
    const QRect a = grid->cellRect(4, 1), b = grid->cellRect(4, 2);
    const QPoint pa(a.right() - 2, a.center().y()), pb(b.right() - 2, b.center().y());
    QImage img = shot();
    EXPECT_EQ(img.pixelColor(pa), colors::kWindow);   // record 2: even
    EXPECT_EQ(img.pixelColor(pb), colors::kStriped);  // record 3: odd
    // Index rows is record rows + 1, one past the last shown record, so the view scrolls by one
    // and the same pixels now belong to records 3 and 4: the stripes move with the records.
    ds->moveTo(rows);  // one below the view: the view scrolls by one row
    ASSERT_EQ(grid->topRow(), 1);
    img = shot();
    EXPECT_EQ(img.pixelColor(pa), colors::kStriped);  // now record 3
    EXPECT_EQ(img.pixelColor(pb), colors::kWindow);
}

TEST_F(Grid, FocusedCellFrameAndSelectionColourFollowFocus) {
    build(10);
    grid->setCurrentColumn(1);
    ASSERT_TRUE(grid->hasFocus());
    QImage img = shot();
    const QRect cell = grid->cellRect(1, 0);
    EXPECT_EQ(img.pixelColor(cell.topLeft()), colors::kHighlight);                    // frame
    EXPECT_EQ(img.pixelColor(cell.right() - 2, cell.center().y()), colors::kWindow);  // inside
    const QRect other = grid->cellRect(4, 0);
    // The other cell of the current row shows the selection colour while the grid has the focus.
    EXPECT_EQ(img.pixelColor(other.right() - 2, other.center().y()), colors::kHighlight);
    // Another widget takes the focus: no frame, the row turns button face.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    elsewhere.setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(grid->hasFocus());
    img = shot();
    EXPECT_EQ(img.pixelColor(other.right() - 2, other.center().y()), colors::kButtonFace);
    EXPECT_EQ(img.pixelColor(cell.topLeft()), colors::kButtonFace);
}

TEST_F(Grid, HostChangesOneCellsLook) {
    build(10);
    grid->setOption(GridOption::RowSelect, false);
    // The handler changes only the price cell whose record has 3 in its first field, row 2 here,
    // so row 3 must keep the window colour.
    grid->onDrawColumnData = [&](GridColumn& c, CellLook& look) {
        if (c.fieldName == QLatin1String("FPRICE") && ds->valueAt(look.row, 0).toInt() == 3) {
            look.background = Qt::red;
            look.text = QStringLiteral("нет цены");
        }
    };
    const QImage img = shot();
    const QRect hit = grid->cellRect(4, 2), miss = grid->cellRect(4, 3);
    // A pixel just inside the top-right corner avoids the cell text.
    EXPECT_EQ(img.pixelColor(hit.right() - 1, hit.top() + 1), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(miss.right() - 1, miss.top() + 1), colors::kWindow);
}

TEST_F(Grid, TooLowForOneRowPaintsNoRows) {
    // At 40 pixels high no full data row fits.
    build(10, {300, 40});
    EXPECT_EQ(grid->visibleRowCount(), 0);
    // One buffered row stays even when none is visible, so the grid still holds the current
    // record.
    EXPECT_EQ(grid->bufferRowCount(), 1);
    const QImage img = shot();
    EXPECT_FALSE(img.isNull());
    EXPECT_TRUE(grid->cellRect(0, 0).isEmpty());
    key(Qt::Key_PageDown);  // a page of no rows still moves by one
    EXPECT_EQ(id(), 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Grid, DraggingColumnWidthAndRowHeight) {
    build(10);
    QWidget* vp = grid->viewport();
    const int titleY = grid->captionHeight() + 5;
    // Column FID: left border at the indicator, right border at 12 + 50 − 1.
    const int right = grid->indicatorWidth() + 50 - 1;
    // A press on the right border pixel of FID's title starts a column resize.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(right, titleY));
    ASSERT_EQ(grid->drag(), DBGridEx::Drag::ColumnResize);
    QTest::mouseMove(vp, QPoint(right + 20, titleY));
    // The press sat one pixel inside FID's 50-pixel edge, so moving 20 further gives 20 + 50 − 1 =
    // 69.
    EXPECT_EQ(grid->column(0).width(), 20 + 50 - 1);
    EXPECT_EQ(grid->statusText(), QStringLiteral("ширина столбца FID - 69"));
    // Moving to one pixel past the indicator leaves the column no width, so it is hidden and the
    // status says so.
    QTest::mouseMove(vp, QPoint(grid->indicatorWidth() + 1, titleY));
    EXPECT_FALSE(grid->column(0).visible());
    EXPECT_EQ(grid->statusText(), QStringLiteral("Столбец FID невидим"));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(grid->indicatorWidth() + 1, titleY));
    EXPECT_FALSE(grid->column(0).visible());
    // After the release the status returns to the record count.
    EXPECT_EQ(grid->statusText(), QStringLiteral("записей: 10"));

    // Row height: drag the bottom of the first row in the indicator far up.
    const int bottom = grid->headerHeight() + grid->rowHeight();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(5, bottom));
    ASSERT_EQ(grid->drag(), DBGridEx::Drag::RowResize);
    // Dragging to 3 pixels below the header asks for less than the minimum, so the height stops at
    // 12 and the status names the limit.
    QTest::mouseMove(vp, QPoint(5, grid->headerHeight() + 3));
    EXPECT_EQ(grid->statusText(), QStringLiteral("высота строки - 12 (минимальный размер строки)"));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(5, grid->headerHeight() + 3));
    EXPECT_EQ(grid->rowHeight(), 12);
}

TEST_F(Grid, HiddenColumnComesBackAtTheEdgeOfTheOneBefore) {
    build(10);
    grid->column(1).setVisible(false);
    QWidget* vp = grid->viewport();
    const int titleY = grid->captionHeight() + 5;
    const int right = grid->indicatorWidth() + 50 - 1;  // FID's right edge; FNAME hidden after it
    // The press on FID's border shows hidden FNAME at once; the drag then sizes FNAME and not FID.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(right, titleY));
    EXPECT_TRUE(grid->column(1).visible());
    QTest::mouseMove(vp, QPoint(right + 40, titleY));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(right + 40, titleY));
    EXPECT_TRUE(grid->column(1).visible());
    // Moving 40 pixels from the border gives FNAME a width of 40, while FID keeps its 50.
    EXPECT_EQ(grid->column(1).width(), 40);
    EXPECT_EQ(grid->column(0).width(), 50);
}

TEST_F(Grid, TitleClickOffersOnlyWhatIsBuilt) {
    build(10);
    QWidget* vp = grid->viewport();
    // 60 pixels past the indicator is beyond FID's 50, so the click falls on FNAME's title.
    const QRect title(grid->indicatorWidth() + 60, grid->captionHeight() + 5, 1, 1);  // FNAME
    QTest::mousePress(vp, Qt::LeftButton, {}, title.topLeft());
    QTest::mouseRelease(vp, Qt::LeftButton, {}, title.topLeft());
    EXPECT_EQ(grid->currentColumn(), 1);
    QStringList shown, all;
    // All built items and the visible ones are collected separately, separators left out.
    for (QAction* a : grid->titleMenu()->actions()) {
        if (!a->isSeparator()) all << a->text();
        if (a->isVisible() && !a->isSeparator()) shown << a->text();
    }
    EXPECT_EQ(all,
              (QStringList{"Поиск по нескольким столбцам", "Фильтрация данных", "Отключить фильтр",
                           "Сортировать по столбцу", "Сортировать по нескольким столбцам",
                           "Отключить сортировку", "Изменить заголовок столбца", "Скрыть столбец",
                           "Сумма по столбцу"}));
    // Every item is built, but only hiding the column is offered here.
    EXPECT_EQ(shown, QStringList{"Скрыть столбец"});
    grid->titleMenu()->hide();
    for (QAction* a : grid->titleMenu()->actions()) {
        // Triggering the hide item hides column 1 and moves the current column to the next shown
        // one, 2.
        if (a->text() == QStringLiteral("Скрыть столбец")) a->trigger();
    }
    EXPECT_FALSE(grid->column(1).visible());
    EXPECT_EQ(grid->currentColumn(), 2);
}

TEST_F(Grid, ClickMovesToRowAndColumnWheelMovesRecords) {
    build(30);
    QWidget* vp = grid->viewport();
    // Column 2 of row 3 is the fourth record; clicking there also makes column 2 current.
    const QRect cell = grid->cellRect(2, 3);
    QTest::mouseClick(vp, Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(id(), 4);
    EXPECT_EQ(grid->currentColumn(), 2);
    // An angle delta of −120, one notch toward the user, moves one record down; +120 moves one
    // back.
    QWheelEvent down(cell.center(), vp->mapToGlobal(cell.center()), {}, QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &down);
    EXPECT_EQ(id(), 5);
    QWheelEvent up(cell.center(), vp->mapToGlobal(cell.center()), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &up);
    EXPECT_EQ(id(), 4);
    // The vertical bar follows the record: range 1 .. count, position = record number.
    EXPECT_EQ(grid->verticalScrollBar()->maximum(), 30);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 4);
    // Sending the bar to its maximum moves to the last record, 30.
    grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(id(), 30);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 30);
}

TEST_F(Grid, DateEditorCalendarPutsTheChosenDay) {
    ds = std::make_unique<data::MemoryDataSet>(std::vector<data::FieldDef>{
        {"FID", "", data::FieldKind::Integer}, {"FDATE", "", data::FieldKind::Date}});
    ds->setInitialRows({{1, text::Date::fromYmd(2025, 2, 3)}, {2, data::Value()}});
    ds->open();
    grid = std::make_unique<DBGridEx>();
    grid->addColumn("FID");
    grid->addColumn("FDATE").columnType = ColumnType::DateTime;
    grid->setDataSet(ds.get());
    grid->resize(300, 200);
    grid->show();
    grid->activateWindow();
    grid->setFocus();
    grid->setCurrentColumn(1);
    key(Qt::Key_Return);
    ASSERT_TRUE(grid->editing());
    ASSERT_NE(grid->editorButton(), nullptr);
    // Ctrl+Return from the editor opens the calendar.
    QTest::keyClick(grid->editor(), Qt::Key_Return, Qt::ControlModifier);
    popups::AdvancedCalendar* cal = grid->editor()->calendar();
    ASSERT_NE(cal, nullptr);
    // The calendar opens on the month of the stored date.
    EXPECT_EQ(cal->captionText(), QStringLiteral("Февраль, 2025"));
    QTest::keyClick(cal->grid(), Qt::Key_Right);  // the next day
    QTest::keyClick(cal->grid(), Qt::Key_Return);
    EXPECT_FALSE(cal->isVisible());
    EXPECT_EQ(grid->editor()->editorText(), QStringLiteral("04.02.2025"));
    QTest::keyClick(grid->editor(), Qt::Key_Return);
    EXPECT_EQ(ds->value(1).toDate(), text::Date::fromYmd(2025, 2, 4));
    // A blank date opens the calendar on today.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    QTest::keyClick(grid->editor(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_NE(grid->editor()->calendar(), nullptr);
    EXPECT_EQ(grid->editor()->calendar()->selectedDate(), text::Date::today());
    grid->editor()->calendar()->hide();
    // Escape cancels the edit; the date stays null.
    key(Qt::Key_Escape);
    EXPECT_TRUE(ds->value(1).isNull());
}

TEST_F(Grid, HintShowsOnlyCutOffTexts) {
    build(10);
    grid->column(1).setWidth(40);  // "Товар 1" no longer fits
    QWidget* vp = grid->viewport();
    auto hintAt = [&](QPoint p) {
        // The grid leaves the event unaccepted when it shows no hint.
        QHelpEvent he(QEvent::ToolTip, p, vp->mapToGlobal(p));
        QApplication::sendEvent(vp, &he);
        // An unaccepted event means no hint, so the text is empty rather than whatever tooltip was
        // left over.
        return he.isAccepted() ? QToolTip::text() : QString();
    };
    // The hint is no wider than the cell less 4 pixels: a longer text wraps.
    const QString hint = hintAt(grid->cellRect(1, 0).center());
    // Spaces and line breaks are removed so the comparison does not depend on where the text
    // wrapped.
    EXPECT_EQ(QString(hint).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
              QStringLiteral("Товар1"));
    EXPECT_TRUE(hint.contains(QLatin1Char('\n'))) << hint.toStdString();
    for (const QString& line : hint.split(QLatin1Char('\n'))) {
        EXPECT_LE(QFontMetrics(QToolTip::font()).horizontalAdvance(line),
                  grid->cellRect(1, 0).width() - 4)
            << line.toStdString();
    }
    EXPECT_EQ(hintAt(grid->cellRect(0, 0).center()), QString());                 // "1" fits
    EXPECT_EQ(hintAt(QPoint(grid->cellRect(1, 0).center().x(), 3)), QString());  // title band
    QToolTip::hideText();
    QTest::qWait(2200);  // past the platform's short re-show window after a hint closes
    // Resting the pointer on a cut-off cell shows its hint without the platform's pause.
    QTest::mouseMove(vp, grid->cellRect(1, 1).center());
    QTest::qWait(100);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
              QStringLiteral("Товар2"));
    QToolTip::hideText();
}

TEST_F(Grid, DefaultColumnsFollowTheFields) {
    // FID and FDATE carry labels, FNAME and FNOTE do not; the columns made for them follow.
    data::MemoryDataSet set({{"FID", "Код", data::FieldKind::Integer},
                             {"FNAME", "", data::FieldKind::Text, 20},
                             {"FDATE", "Дата", data::FieldKind::Date},
                             {"FNOTE", "", data::FieldKind::Memo}});
    set.setInitialRows({{1, "a", text::Date::fromYmd(2026, 1, 1), "note"}});
    set.open();
    DBGridEx g;
    g.setDataSet(&set);
    ASSERT_EQ(g.columnCount(), 4);
    EXPECT_EQ(g.column(0).title.caption, QStringList{"Код"});
    EXPECT_EQ(g.column(1).title.caption, QStringList{"FNAME"});  // no label: the name
    // An integer field is right-aligned, a date gets a date-time column and a memo a blob column.
    EXPECT_EQ(g.column(0).alignment, Qt::AlignRight);
    EXPECT_EQ(g.column(2).columnType, ColumnType::DateTime);
    EXPECT_EQ(g.column(3).columnType, ColumnType::Blob);
    EXPECT_EQ(g.column(0).title.frame, TitleFrame::FlatRaised);
    const int zero = QFontMetrics(g.font()).horizontalAdvance(QLatin1Char('0'));
    // A 20-character text field gets room for 20 zeros plus 4 pixels.
    EXPECT_EQ(g.column(1).width(), 20 * zero + 4);
    // Field lookup ignores case and returns null for an unknown name.
    EXPECT_EQ(g.findColumn("fdate"), &g.column(2));
    EXPECT_EQ(g.findColumn("nope"), nullptr);
}

TEST_F(Grid, SumLineShowsTheColumnSumsAndDeletionKeepsThemCurrent) {
    build(5);  // prices 1,5 .. 7,5: sum 22,5
    const int rowsBefore = grid->visibleRowCount();
    grid->column(4).calcSum = true;
    // The starting sum is set by hand; the grid only adjusts it afterwards.
    grid->column(4).sumValue = 22.5;
    grid->setSumLineShown(true);
    // The sum line takes a second row in the status area, so fewer data rows fit.
    EXPECT_EQ(grid->statusHeight(), 2 * grid->rowHeight());
    EXPECT_LT(grid->visibleRowCount(), rowsBefore);
    ds->moveTo(1);  // price 3,0
    key(Qt::Key_F8);
    // Deleting the second record, price 3.0, lowers the sum to 22.5 − 3.0 = 19.5.
    EXPECT_DOUBLE_EQ(grid->column(4).sumValue, 19.5);
}

// Stored changes move the sums by new - old (Null counting as 0); a cancelled edit, an edit
// before its post and a delete the data set refused move nothing.
TEST_F(Grid, SumsFollowPostedChangesOnly) {
    struct Case {
        const char* name;
        std::function<void(data::DataSet&)> change;
        double sum;
    };
    // Each change made from here moves to the second record, price 3.0, edits the price and posts
    // only if asked.
    auto setPrice = [](data::Value v, bool post) {
        return [v, post](data::DataSet& d) {
            d.moveTo(1);  // price 3,0
            d.edit();
            d.setValue("FPRICE", v);
            if (post) d.post();
        };
    };
    const Case cases[] = {
        {"edit and post", setPrice(10.0, true), 22.5 - 3.0 + 10.0},
        {"edit not yet posted", setPrice(10.0, false), 22.5},
        {"edit and cancel",
         [&](data::DataSet& d) {
             setPrice(10.0, false)(d);
             d.cancel();
         },
         22.5},
        {"cleared to Null", setPrice(data::Value(), true), 22.5 - 3.0},
        {"insert",
         [](data::DataSet& d) {
             d.insert();
             d.setValue("FID", 99);
             d.setValue("FPRICE", 4.25);
             d.post();
         },
         22.5 + 4.25},
        {"insert without price",
         [](data::DataSet& d) {
             d.insert();
             d.setValue("FID", 98);
             d.post();
         },
         22.5},
        {"edit posted twice",
         [&](data::DataSet& d) {
             // Two posts in a row: 22.5 − 3.0 + 10.0 = 29.5, then − 10.0 + 1.0 = 20.5, the
             // expected 22.5 − 3.0 + 1.0.
             setPrice(10.0, true)(d);
             setPrice(1.0, true)(d);
         },
         22.5 - 3.0 + 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The grid goes before the data set it watches, then both are rebuilt.
        grid.reset();  // a fresh grid and set for every case
        ds.reset();
        build(5);  // prices 1,5 .. 7,5: sum 22,5
        grid->column(4).calcSum = true;
        grid->column(4).sumValue = 22.5;
        grid->setSumLineShown(true);
        c.change(*ds);
        EXPECT_DOUBLE_EQ(grid->column(4).sumValue, c.sum);
    }
}

namespace {
// A data set whose deletes the database refuses.
class RefusingDeletes : public data::MemoryDataSet {
  public:
    using MemoryDataSet::MemoryDataSet;
    // Every delete throws, as a database refusing the row would.
    void doDelete(const std::vector<data::Value>&) override {
        throw data::DataError("запись используется в заказе");
    }
};
}  // namespace

TEST_F(Grid, ARefusedDeleteLeavesTheSumsAsTheyWere) {
    build(5);
    auto refusing = std::make_unique<RefusingDeletes>(std::vector<data::FieldDef>{
        {"FID", "", data::FieldKind::Integer}, {"FPRICE", "", data::FieldKind::Float, 0, 2}});
    refusing->setInitialRows({{1, 2.5}, {2, 4.0}});
    refusing->open();
    grid->setDataSet(refusing.get());
    grid->column(4).calcSum = true;
    // 6.5 is the sum of this set's two prices, 2.5 + 4.0.
    grid->column(4).sumValue = 6.5;
    grid->setSumLineShown(true);
    refusing->moveTo(1);
    key(Qt::Key_F8);
    EXPECT_EQ(refusing->recordCount(), 2);
    // The refused delete keeps both records and the sum, and its message reaches the error sink.
    EXPECT_DOUBLE_EQ(grid->column(4).sumValue, 6.5);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("заказе"), std::string::npos);
    // The grid outlives this local data set, so it is detached before the set is destroyed.
    grid->setDataSet(nullptr);
}

TEST_F(Grid, ContextMenuHoldsOnlyHostActionsUntilServicesExist) {
    build(5);
    int shown = 0;
    grid->onShowPopupMenu = [&] { ++shown; };
    QAction refresh(QStringLiteral("Обновить")), copy(QStringLiteral("Копировать"));
    // A null entry becomes a separator between host actions.
    grid->popupActions = {&refresh, nullptr, &copy};
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->cellRect(1, 1).center());
    EXPECT_EQ(shown, 1);
    QStringList visible;
    for (QAction* a : grid->contextMenu()->actions()) {
        if (a->isVisible()) visible << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    // A separator precedes the host actions and the null entry adds another; every item the grid
    // built stays hidden.
    EXPECT_EQ(visible, (QStringList{"-", "Обновить", "-", "Копировать"}));
    grid->contextMenu()->hide();
    // The next opening starts again from the built items.
    grid->popupActions = {&refresh};
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->cellRect(1, 1).center());
    int hostItems = 0, separators = 0;
    for (QAction* a : grid->contextMenu()->actions()) {
        // Counts the host actions now in the menu: only the one still listed, the other removed.
        hostItems += a == &refresh || a == &copy;
        separators += a->isSeparator() && a->isVisible();
    }
    EXPECT_EQ(hostItems, 1);
    EXPECT_EQ(separators, 1);
    grid->contextMenu()->hide();
}

TEST_F(Grid, LeavingTheGridCommitsTheEditor) {
    build(5);
    grid->setCurrentColumn(1);
    key(Qt::Key_Return);
    ASSERT_TRUE(grid->editing());
    typeText(grid->editor(), QStringLiteral("Другое"));
    // Moving the focus to another window must commit the typed text into the record.
    QLineEdit outside;
    outside.show();
    outside.activateWindow();
    outside.setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(grid->editing());
    EXPECT_EQ(ds->value(1).toText(), "Другое");
    EXPECT_TRUE(errors.empty());
}

TEST_F(Grid, SearchDataSetFindsWithTheProgressWindowClosedAfterwards) {
    build(30);
    // The search finds the first name starting with "БОЛТ"; the same search again moves to the
    // next match, and a third reports none and leaves the cursor.
    ASSERT_TRUE(searchDataSet(*ds, {"FNAME"}, grid->visibleRowCount(), kSearchPrefix, true, true,
                              {"БОЛТ"}, grid.get()));
    EXPECT_EQ(id(), 4);
    ASSERT_TRUE(searchDataSet(*ds, {"FNAME"}, grid->visibleRowCount(), kSearchPrefix, true, false,
                              {"болт"}, grid.get()));
    EXPECT_EQ(id(), 7);
    EXPECT_FALSE(searchDataSet(*ds, {"FNAME"}, grid->visibleRowCount(), kSearchPrefix, true, false,
                               {"болт"}, grid.get()));
    EXPECT_EQ(id(), 7);
    // After the searches no progress window is left open and no override cursor remains.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<popups::ProgressWindow*>(w), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Grid, DraggingATitleMovesTheColumn) {
    build(5);
    QWidget* vp = grid->viewport();
    const int y = grid->captionHeight() + 5;
    const QPoint fid(grid->indicatorWidth() + 20, y);          // inside FID's title
    const QPoint state(grid->cellRect(2, 0).center().x(), y);  // over FSTATE's title
    QTest::mousePress(vp, Qt::LeftButton, {}, fid);
    EXPECT_EQ(grid->drag(), DBGridEx::Drag::TitlePressed);
    // Moving over another title turns the press into a column move, shown in the status.
    QTest::mouseMove(vp, state);
    EXPECT_EQ(grid->drag(), DBGridEx::Drag::ColumnMove);
    EXPECT_EQ(grid->statusText(), QStringLiteral("перемещается столбец FID"));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, state);
    QStringList order;
    for (int i = 0; i < grid->columnCount(); ++i)
        order << grid->column(i).fieldName;
    // FID is dropped at FSTATE's place, index 2, and the current column follows it there.
    EXPECT_EQ(order, (QStringList{"FNAME", "FSTATE", "FID", "FNEW", "FPRICE"}));
    EXPECT_EQ(grid->currentColumn(), 2);
    EXPECT_EQ(grid->titleMenu()->isVisible(), false);  // a move opens no menu
}

TEST_F(Grid, AutoSearchTextClearsFiveSecondsAfterTheLastStep) {
    build(10);
    grid->readOnly = true;  // a read-only grid searches as the user types
    grid->setOption(GridOption::AutoSearching, true);
    grid->setCurrentColumn(1);
    QElapsedTimer clock;
    clock.start();
    typeText(grid.get(), QStringLiteral("тов"));
    ASSERT_EQ(grid->autoSearchText(), QStringLiteral("тов"));
    // Polls every 50 ms for up to 7 s; up to 4.8 s after typing, the text must still be there.
    while (!grid->autoSearchText().isEmpty() && clock.elapsed() < 7000) {
        QTest::qWait(50);
        if (clock.elapsed() < 4800) {
            ASSERT_EQ(grid->autoSearchText(), QStringLiteral("тов")) << clock.elapsed();
        }
    }
    EXPECT_TRUE(grid->autoSearchText().isEmpty());
    // The text must not clear before 4.9 s, so it lasts about five seconds after the last step.
    EXPECT_GE(clock.elapsed(), 4900);
}

TEST_F(Grid, MarkedRowsPaintInTheSelectionColour) {
    build(10);
    grid->setOption(GridOption::MultiSelect, true);
    ds->moveTo(3);
    // The second record is marked while the cursor is on the fourth, so the marked row shows the
    // selection colour without being current.
    grid->marks().select(ds->bookmarkAt(1), true);
    const QImage img = shot();
    const QRect marked = grid->cellRect(4, 1), plain = grid->cellRect(4, 2);
    EXPECT_EQ(img.pixelColor(marked.right() - 2, marked.center().y()), colors::kHighlight);
    EXPECT_EQ(img.pixelColor(plain.right() - 2, plain.center().y()), colors::kWindow);
}

TEST_F(Grid, EditButtonsCallTheHost) {
    build(5);
    GridColumn& name = grid->column(1);
    name.buttonStyle = EditButtonStyle::Ellipsis;
    std::vector<QPoint> calls;
    // The last point is where the host is told to place its own window; the test keeps it for the
    // double-click case.
    grid->onEditButtonClick = [&](GridColumn& c, QPoint, QPoint self) {
        EXPECT_EQ(&c, &name);
        calls.push_back(self);
    };
    // An editable cell: the editor opens with the button; the button calls the host.
    grid->setCurrentColumn(1);
    key(Qt::Key_Return);
    ASSERT_TRUE(grid->editing());
    ASSERT_NE(grid->editorButton(), nullptr);
    grid->editorButton()->click();
    ASSERT_EQ(calls.size(), 1u);
    key(Qt::Key_Escape);
    // A cell that cannot be edited: a double click calls the host just below the cell.
    name.readOnly = true;
    const QRect cell = grid->cellRect(1, 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());   // a double click's
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());  // first press
    EXPECT_FALSE(grid->editing());
    ASSERT_EQ(calls.size(), 2u);
    // For the read-only cell the host gets the point just below the cell's bottom-left corner.
    EXPECT_EQ(calls[1], QPoint(cell.left(), cell.bottom() + 1));
}

TEST_F(Grid, FitToWidthFillsTheControl) {
    build(5);
    grid->setOption(GridOption::FitToWidth, true);
    // 410 pixels of columns in a 560-pixel control grow, keeping their proportions.
    EXPECT_GT(grid->column(1).width(), 150);
    EXPECT_NEAR(grid->column(1).width(), 3 * grid->column(0).width(), 3);
    const int before = grid->column(1).width();
    grid->resize(grid->width() + 200, grid->height());
    QApplication::processEvents();
    EXPECT_GT(grid->column(1).width(), before);
}

TEST_F(Grid, MarkingAllThatFailsMidwayRestoresPositionControlsAndCursor) {
    build(20);
    grid->setOption(GridOption::MultiSelect, true);
    ds->moveTo(7);
    int seen = 0;
    grid->onCanMultiSelect = [&](bool&) {
        // The fifth record's question throws, stopping the marking part-way through.
        if (++seen == 5) throw data::DataError("отказ");
    };
    key(Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "отказ");
    // The failure still returns to index 7, enables the controls and removes the cursor and the
    // progress window.
    EXPECT_EQ(ds->recNo(), 7);
    EXPECT_FALSE(ds->controlsDisabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<popups::ProgressWindow*>(w), nullptr);
    }
}

TEST_F(Grid, AFailingDrawHandlerIsReportedNotThrownThroughThePaint) {
    build(5);
    // Every draw call throws; the paint must finish anyway and pass the error to the sink.
    grid->onDrawColumnData = [](GridColumn&, CellLook&) { throw data::DataError("рисование"); };
    const QImage img = shot();
    EXPECT_FALSE(img.isNull());
    // Lets a report the paint deferred reach the error sink before the check.
    QApplication::processEvents();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "рисование");
}

// ---------------------------------------------------------------------------------------------
// Committing the editor

namespace {

// A grid over one row of a text with blanks around it and a date-time with milliseconds.
class Committing : public GridFixture {
  protected:
    // One row with blanks around its text and a timestamp with milliseconds, so commits that
    // change nothing can be told apart from ones that rewrite the value.
    void SetUp() override {
        ds = std::make_unique<data::MemoryDataSet>(
            std::vector<data::FieldDef>{{"FID", "", data::FieldKind::Integer},
                                        {"FNAME", "", data::FieldKind::Text, 40},
                                        {"FSTAMP", "", data::FieldKind::DateTime}});
        ds->setInitialRows({{1, std::string("  с пробелами  "), kStamp}});
        ds->open();
        grid = std::make_unique<DBGridEx>();
        grid->setErrorSink([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                errors.push_back(ex.what());
            }
        });
        grid->addColumn("FID");
        grid->addColumn("FNAME").setWidth(150);
        grid->addColumn("FSTAMP").columnType = ColumnType::DateTime;
        grid->column(2).setWidth(150);
        grid->setDataSet(ds.get());
        grid->resize(420, 200);
        grid->show();
        grid->activateWindow();
        grid->setFocus();
        QApplication::processEvents();
    }
    // 13:45:30.250 in milliseconds: ((13·60 + 45)·60 + 30)·1000 + 250 = 49 530 250.
    static inline const text::DateTime kStamp{text::Date::fromYmd(2025, 2, 3),
                                              ((13 * 60 + 45) * 60 + 30) * 1000 + 250};
};

}  // namespace

TEST_F(Committing, DateTimeCellsEditDateAndTimeAndKeepWhatTheUserDidNotChange) {
    using text::Date;
    using text::DateTime;
    // Values built here have whole seconds, so each edited case stores 0 ms while the untouched
    // case keeps the 250.
    auto at = [](int y, int m, int d, int h, int mi, int s) {
        return data::Value(DateTime{Date::fromYmd(y, m, d), ((h * 60 + mi) * 60 + s) * 1000});
    };
    struct Case {
        const char* name;
        int column;
        std::function<void(InplaceEdit*)> typing;
        QString shownAfter;  // the editor text before Enter
        data::Value stored;
    } cases[] = {
        {"time untouched", 2, [](InplaceEdit*) {}, QStringLiteral("03.02.2025 13:45:30"),
         data::Value(kStamp)},
        {"time typed", 2,
         [](InplaceEdit* e) {
             // Position 11 is the first hour digit of "03.02.2025 13:45:30"; typing "0815"
             // replaces hours and minutes, leaving seconds 30.
             e->setCursorPosition(11);
             typeText(e, QStringLiteral("0815"));
         },
         QStringLiteral("03.02.2025 08:15:30"), at(2025, 2, 3, 8, 15, 30)},
        {"day typed", 2,
         [](InplaceEdit* e) {
             e->setCursorPosition(0);
             typeText(e, QStringLiteral("04"));
         },
         QStringLiteral("04.02.2025 13:45:30"), at(2025, 2, 4, 13, 45, 30)},
        {"calendar keeps the time", 2,
         [](InplaceEdit* e) {
             QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
             ASSERT_NE(e->calendar(), nullptr);
             QTest::keyClick(e->calendar()->grid(), Qt::Key_Right);
             QTest::keyClick(e->calendar()->grid(), Qt::Key_Return);
         },
         QStringLiteral("04.02.2025 13:45:30"), at(2025, 2, 4, 13, 45, 30)},
        {"blanked", 2,
         [](InplaceEdit* e) {
             e->selectAll();
             QTest::keyClick(e, Qt::Key_Delete);
         },
         QStringLiteral("  .  .       :  :  "), data::Value()},
        {"text with blanks untouched", 1, [](InplaceEdit*) {}, QStringLiteral("  с пробелами  "),
         data::Value(std::string("  с пробелами  "))},
    };
    for (const Case& c : cases) {
        // The row is reset and posted before each case, so each starts from the same text and
        // timestamp.
        ds->setValue(1, std::string("  с пробелами  "));
        ds->setValue(2, kStamp);
        ds->post();
        // The offscreen platform leaves no window active after a drop-down window has gone.
        grid->activateWindow();
        QApplication::processEvents();
        grid->setCurrentColumn(c.column);
        key(Qt::Key_Return);
        ASSERT_TRUE(grid->editing()) << c.name;
        c.typing(grid->editor());
        EXPECT_EQ(grid->editor()->editorText(), c.shownAfter) << c.name;
        key(Qt::Key_Return);
        EXPECT_FALSE(grid->editing()) << c.name;
        EXPECT_EQ(ds->state(), data::DataSetState::Browse) << c.name;
        // Comparing the whole value also checks the milliseconds and the blanks around the text.
        EXPECT_EQ(ds->value(c.column), c.stored) << c.name;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(Grid, CharactersTypedIntoAnOpenEditorEditItAlsoWithAutoSearching) {
    build(10);
    grid->setOptions(
        GridOptions(grid->options()).set(GridOption::EditOnEnter).set(GridOption::AutoSearching));
    grid->setCurrentColumn(1);
    typeText(grid.get(), QStringLiteral("бол"));  // the closed grid searches
    ASSERT_EQ(id(), 4);
    key(Qt::Key_Return);
    ASSERT_TRUE(grid->editing());
    // With the editor open, letters go to it and not to the auto-search.
    typeText(grid->editor(), QStringLiteral("Гайка"));
    ASSERT_TRUE(grid->editing());
    EXPECT_EQ(grid->editor()->text(), QStringLiteral("Гайка"));
    key(Qt::Key_Return);
    EXPECT_EQ(id(), 4);
    EXPECT_EQ(ds->value(1).toText(), "Гайка");
    EXPECT_TRUE(errors.empty());
}

TEST_F(Grid, NoEditorOnAHiddenColumn) {
    build(5);
    grid->setCurrentColumn(1);
    // Every column is hidden, so the current column is no longer shown.
    for (int i = 0; i < grid->columnCount(); ++i)
        grid->column(i).setVisible(false);
    struct Case {
        const char* name;
        int key;
    } cases[] = {{"typed letter", Qt::Key_X}, {"Enter", Qt::Key_Return}, {"Space", Qt::Key_Space}};
    for (const Case& c : cases) {
        key(c.key);
        EXPECT_FALSE(grid->editing()) << c.name;
        EXPECT_EQ(ds->state(), data::DataSetState::Browse) << c.name;
    }
    EXPECT_EQ(ds->value(1).toText(), "Товар 1");
    // One column shown again, but not the current one: still nothing is edited unseen.
    grid->column(0).setVisible(true);
    key(Qt::Key_X);
    EXPECT_FALSE(grid->editing());
    EXPECT_EQ(ds->value(1).toText(), "Товар 1");
}

TEST_F(Grid, DropDownsAreFreedWhenTheyClose) {
    build(5);
    // Deferred deletes are sent explicitly so widgets closed with deleteLater are really gone
    // before counting.
    auto flush = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    grid->setCurrentColumn(2);  // pick list
    key(Qt::Key_Return);
    // Fifty openings, closed alternately by Return and Escape; any popup left behind would show up
    // in the count below.
    for (int i = 0; i < 50; ++i) {
        QTest::keyClick(grid->editor(), Qt::Key_Down, Qt::AltModifier);
        popups::PickListPopup* p = grid->editor()->pickListPopup();
        ASSERT_NE(p, nullptr);
        // Two entries: the popup is as high as they are.
        EXPECT_EQ(p->height(), 2 * popups::kPickListItemHeight + 2);
        QTest::keyClick(p->list(), i % 2 ? Qt::Key_Escape : Qt::Key_Return);
        flush();
    }
    EXPECT_EQ(grid->findChildren<popups::PickListPopup*>().size(), 0);
    key(Qt::Key_Escape);

    data::MemoryDataSet dates(
        {{"FID", "", data::FieldKind::Integer}, {"FDATE", "", data::FieldKind::Date}});
    dates.setInitialRows({{1, text::Date::fromYmd(2025, 2, 3)}});
    dates.open();
    // The same grid is reused for a date column over another set.
    grid->clearColumns();
    grid->addColumn("FID");
    grid->addColumn("FDATE").columnType = ColumnType::DateTime;
    grid->setDataSet(&dates);
    grid->setCurrentColumn(1);
    key(Qt::Key_Return);
    for (int i = 0; i < 50; ++i) {
        QTest::keyClick(grid->editor(), Qt::Key_Down, Qt::AltModifier);
        popups::AdvancedCalendar* cal = grid->editor()->calendar();
        ASSERT_NE(cal, nullptr);
        QTest::keyClick(cal->grid(), i % 2 ? Qt::Key_Escape : Qt::Key_Return);
        flush();
    }
    EXPECT_EQ(grid->findChildren<popups::AdvancedCalendar*>().size(), 0);
    // A drop-down still open when the editor closes goes with it.
    QTest::keyClick(grid->editor(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_EQ(grid->findChildren<popups::AdvancedCalendar*>().size(), 1);
    // Closing the editor with the calendar still open must delete the calendar too.
    grid->setEditing(false);
    flush();
    EXPECT_EQ(grid->findChildren<popups::AdvancedCalendar*>().size(), 0);
    // The grid outlives this local set, so it is detached first.
    grid->setDataSet(nullptr);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Grid, DropButtonIsOpaqueAndLeavesTheEditorTheWholeCell) {
    build(5);
    grid->setCurrentColumn(2);  // pick list
    key(Qt::Key_Return);
    ASSERT_TRUE(grid->editing());
    QToolButton* b = grid->editorButton();
    ASSERT_NE(b, nullptr);
    const QRect ed = grid->editor()->geometry();
    // The editor is 3 pixels narrower than the column.
    EXPECT_EQ(ed.width(), grid->column(2).width() - 3);
    // The button is 16 pixels wide, right of the editor and one pixel taller.
    EXPECT_EQ(b->geometry(), QRect(ed.right() + 1, ed.top(), 16, ed.height() + 1));
    // Away from its glyph the button shows its own face, not what lies under it.
    const QImage img = shot();
    const QRect br = b->geometry();
    EXPECT_EQ(img.pixelColor(br.left() + 2, br.top() + 2), colors::kButtonFace);
    EXPECT_EQ(img.pixelColor(br.left() + 2, br.bottom() - 1), colors::kButtonFace);
    key(Qt::Key_Escape);
}
