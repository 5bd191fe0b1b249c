// The grid services' windows over a real catalogue database, driven as a user would: the sort
// window's list and actions, the filter window's editors and switch, the find window and its
// continuation, the fields setup, the keys and menu items of the grid, and the sum line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "cell_report_server.h"
#include "database.h"
#include "fields_setup.h"
#include "filter_window.h"
#include "find_window.h"
#include "grid_services.h"
#include "sort_list.h"
#include "sort_window.h"
#include "sql_dataset.h"
#include "statement.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::grid;

namespace {

// Collects what the services would show the user, so tests assert on error texts and progress
// messages instead of seeing message boxes.
class RecordingUi : public ServiceUi {
  public:
    void ShowError(const std::string& t) override { errors.push_back(t); }
    void ShowProgress(const std::string& m) override { progress.push_back(m); }
    std::vector<std::string> errors, progress;
};

// Base query the data set opens with; the tests search its rewritten text through sql() for ORDER
// BY, "Desc" and values that must never be pasted in.
const char* const kSelect =
    "SELECT P.FID, P.FNUMBER, P.FNAME, P.FSTATE, P.FPRICE\r\nFROM TPRODUCTS P\r\nWHERE P.FID > 0";

// Fixture: each test gets its own copy of the demo database, three extra products, a four-column
// grid over the data set and grid services reporting to a recording UI.
class ServiceWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        db::ConnectParams p;
        // The template is copied into the per-test temporary directory, so rows inserted by one
        // test never reach the next.
        p.database = zentra::testing::copyTemplateDatabase("demo", dir_);
        database_.open(p);
        // Three rows with number 'Z', price 7.25 and state 0; two names are built to break pasted
        // SQL, and the two "Zeta" names are what the find and sum tests look for. FIDDIRECTORIES
        // comes from the first existing row, so nothing is inserted if TPRODUCTS is empty.
        for (const char* name : {"Zeta-1 O'Brien", "Zeta-2", "'; DROP TABLE TPRODUCTS; --"}) {
            db::Statement ins(database_,
                              "INSERT INTO TPRODUCTS (FIDDIRECTORIES, FNUMBER, FNAME, FPRICE, "
                              "FSTATE) SELECT FIRST 1 FIDDIRECTORIES, 'Z', :N, 7.25, 0 "
                              "FROM TPRODUCTS");
            // The name goes in as a bound parameter, so its quote and semicolons stay data in the
            // insert as well.
            ins.setParam("N", std::string(name));
            ins.execute();
        }
        // The inserts are committed before the data set is opened and counted.
        database_.defaultTransaction().commitRetaining();
        ds_ = std::make_unique<data::SqlDataSet>(database_);
        ds_->setSelectSql(kSelect);
        host_ = std::make_unique<SqlDataSetHost>(database_, *ds_);
        ds_->open();
        // Unfiltered row count, the baseline every test compares against once a filter comes off.
        all_ = ds_->recordCount();

        grid_ = std::make_unique<DBGridEx>();
        // Exceptions raised inside the grid's handlers are turned into texts in ui_.errors, the
        // same list the tests check for emptiness.
        grid_->setErrorSink([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                ui_.errors.push_back(ex.what());
            }
        });
        // Column order here (FNUMBER 0, FNAME 1, FSTATE 2, FPRICE 3) is the index order used below
        // for grid columns, sort list rows, filter rows and find inputs.
        grid_->addColumn("FNUMBER").setCaption({QStringLiteral("Артикул")});
        // A two-line caption; the fields setup shows it joined by a comma, the title dialog by a
        // newline.
        grid_->addColumn("FNAME").setCaption(
            {QStringLiteral("Наименование"), QStringLiteral("товара")});
        auto& state = grid_->addColumn("FSTATE");
        state.setCaption({QStringLiteral("Состояние")});
        state.columnType = ColumnType::PickList;
        // Each item gives what FSTATE holds first, then a short and a long text; "Нет" is stored
        // as "0".
        state.pickList.setItems({{"1", "В продаже", "в продаже"}, {"0", "Нет", "нет в наличии"}});
        grid_->addColumn("FPRICE").setCaption({QStringLiteral("Цена")});
        grid_->setDataSet(ds_.get());
        grid_->resize(600, 300);
        grid_->show();
        QApplication::processEvents();
        svc_ = std::make_unique<GridServices>(*grid_, *host_, ui_);
        // Stands in for modal execution: the dialog is only shown and events pumped, and 0 returns
        // at once, so a service that opens a dialog never blocks the test.
        svc_->setModalRunner([](QDialog& d) {
            d.show();
            QApplication::processEvents();
            return 0;
        });
    }
    // Drops the services, then the grid, while the data set, host and database they use are still
    // alive.
    void TearDown() override {
        svc_.reset();
        grid_.reset();
    }
    // Counts rows in the engine with the same alias and FID > 0 base as kSelect, giving what a
    // correct filter should leave; `where` is pasted in as SQL text.
    int count(const std::string& where) {
        db::Statement st(database_,
                         "SELECT COUNT(*) FROM TPRODUCTS P WHERE P.FID > 0 AND " + where);
        st.execute();
        st.fetch();
        return static_cast<int>(st.value(0).toInt());
    }
    // Engine-side price sum of every listed product, the reference for the grid's sum line.
    double dbSum() {
        db::Statement st(database_, "SELECT SUM(FPRICE) FROM TPRODUCTS WHERE FID > 0");
        st.execute();
        st.fetch();
        return st.value(0).toDouble();
    }
    std::string sql() { return ds_->selectSql(); }
    // Display text of FNAME at the current record, i.e. the record a find or filter landed on.
    std::string name() { return ds_->displayText(ds_->requireField("FNAME")); }
    // Maps a field name to its grid column index, or -1 when no column shows it.
    int column(const char* field) {
        for (int i = 0; i < grid_->columnCount(); ++i)
            if (grid_->column(i).fieldName == QLatin1String(field)) return i;
        return -1;
    }
    // Sends the key to the grid widget itself, whose key handling runs the service, then lets the
    // resulting work finish.
    void gridKey(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(grid_.get(), k, m);
        QApplication::processEvents();
    }

    zentra::testing::TempDir dir_;
    db::Database database_;
    std::unique_ptr<data::SqlDataSet> ds_;
    std::unique_ptr<SqlDataSetHost> host_;
    std::unique_ptr<DBGridEx> grid_;
    std::unique_ptr<GridServices> svc_;
    RecordingUi ui_;
    int all_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Sort window

TEST_F(ServiceWindows, SortWindowRanksColumnsAndSwitchesTheSqlSort) {
    // The window lists the four grid columns from the services it is given.
    TfGridSort w(*svc_);
    w.show();
    QApplication::processEvents();
    SortList* list = w.list();
    ASSERT_EQ(w.listed().size(), 4u);
    // List rows are kRowStep pixels apart and y is offset by 5 to land inside a row; x = 100 hits
    // the caption, kGlyphX + 3 the direction glyph.
    auto rowPoint = [&](int row, int x) { return QPoint(x, row * SortList::kRowStep + 5); };
    EXPECT_FALSE(w.onButton()->isEnabled()) << "nothing ranked yet";
    // Rank name, price, number by clicks on the captions; then take name out again.
    QTest::mouseClick(list, Qt::LeftButton, {}, rowPoint(1, 100));
    QTest::mouseClick(list, Qt::LeftButton, {}, rowPoint(3, 100));
    QTest::mouseClick(list, Qt::LeftButton, {}, rowPoint(0, 100));
    EXPECT_EQ(grid_->column(1).sortOrder, 1);
    EXPECT_EQ(grid_->column(3).sortOrder, 2);
    EXPECT_EQ(grid_->column(0).sortOrder, 3);
    // Space on the selected row takes FNAME's rank away and closes the gap: price goes 2 → 1,
    // number 3 → 2.
    list->setSelectedRow(1);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(grid_->column(1).sortOrder, -1);
    EXPECT_EQ(grid_->column(3).sortOrder, 1);
    EXPECT_EQ(grid_->column(0).sortOrder, 2);
    // The glyph flips the price to descending; Enter flips the number twice back.
    QTest::mouseClick(list, Qt::LeftButton, {}, rowPoint(3, SortList::kGlyphX + 3));
    EXPECT_FALSE(grid_->column(3).sortTopToBottom);
    EXPECT_EQ(grid_->column(3).sortOrder, 1) << "a glyph click does not change the rank";
    ASSERT_TRUE(w.onButton()->isEnabled());
    // F5 is the window's key for switching the sort on.
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_TRUE(svc_->sorted());
    EXPECT_TRUE(grid_->sorted);
    // While the sort runs the list is disabled, so ranks cannot change under it.
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(w.isVisible()) << "closes on run by default";
    EXPECT_NE(sql().find("ORDER BY"), std::string::npos) << sql();
    EXPECT_TRUE(ui_.errors.empty());
    // Price is ranked first and descending, so walking the records must give non-increasing
    // prices.
    ds_->first();
    const int price = ds_->requireField("FPRICE");
    double last = ds_->value(price).toDouble();
    for (ds_->next(); !ds_->eof(); ds_->next()) {
        ASSERT_LE(ds_->value(price).toDouble(), last);
        last = ds_->value(price).toDouble();
    }
    // "Выключить" (also F5 now) drops the sort and frees the list.
    TfGridSort again(*svc_);
    EXPECT_TRUE(again.offButton()->isEnabled());
    EXPECT_FALSE(again.onButton()->isEnabled());
    again.aOffExecute();
    EXPECT_FALSE(svc_->sorted());
    EXPECT_TRUE(again.list()->isEnabled());
    EXPECT_EQ(sql().find("ORDER BY"), std::string::npos) << sql();
    // Dropping the sort leaves the full row count.
    EXPECT_EQ(ds_->recordCount(), all_);
}

TEST_F(ServiceWindows, AltF5SortsByTheCurrentColumnAndFlipsOnTheNextPress) {
    // Alt+F5 works on the grid's current column, so the price column is made current first.
    grid_->setCurrentColumn(column("FPRICE"));
    gridKey(Qt::Key_F5, Qt::AltModifier);
    ASSERT_TRUE(svc_->sorted());
    EXPECT_EQ(grid_->column(column("FPRICE")).sortOrder, 1);
    EXPECT_TRUE(grid_->column(column("FPRICE")).sortTopToBottom);
    // The first press sorts ascending, so no "Desc" is in the text; the second press on the same
    // column flips it.
    EXPECT_EQ(sql().find("Desc"), std::string::npos) << sql();
    gridKey(Qt::Key_F5, Qt::AltModifier);
    EXPECT_FALSE(grid_->column(column("FPRICE")).sortTopToBottom);
    EXPECT_NE(sql().find("Desc"), std::string::npos) << sql();
    // runService reaches the same switch as the grid's menu item.
    grid_->runService(ServiceCommand::SortOff);
    EXPECT_FALSE(svc_->sorted());
    EXPECT_EQ(sql().find("ORDER BY"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Filter window

class FilterWindowTest : public ServiceWindows {
  protected:
    // Chooses a condition in the row's drop-down as the user does.
    void chooseCondition(TfMultiFilter& w, int row, int index) {
        // Return opens the condition drop-down, and the close button must be blocked while it is
        // open; setCurrentIndex alone does not emit activated, so the signal is sent by hand as a
        // user pick would send it, and Return then closes the editor.
        FilterList* l = w.list();
        l->setCurrent(row, FilterList::ConditionCol);
        l->setFocus();
        QTest::keyClick(l, Qt::Key_Return);
        auto* box = qobject_cast<QComboBox*>(l->editor());
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(w.closeButton()->isEnabled()) << "no closing while an editor is open";
        box->setCurrentIndex(index);
        emit box->activated(index);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(l->editor(), nullptr);
    }
    // F2 opens a line editor on the chosen value cell; Return commits the text.
    void typeValue(TfMultiFilter& w, int row, int col, const QString& text) {
        FilterList* l = w.list();
        l->setCurrent(row, col);
        QTest::keyClick(l, Qt::Key_F2);
        auto* edit = qobject_cast<QLineEdit*>(l->editor());
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // On a pick-list row the value editor is a combo whose item 0 is "нет условия"; per this
    // helper, Escape also stores the choice.
    void chooseItem(TfMultiFilter& w, int row, int index) {
        FilterList* l = w.list();
        l->setCurrent(row, FilterList::Value1Col);
        QTest::keyClick(l, Qt::Key_Return);
        auto* box = qobject_cast<QComboBox*>(l->editor());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->itemText(0), QStringLiteral("нет условия"));
        box->setCurrentIndex(index);
        QTest::keyClick(box, Qt::Key_Escape);  // Esc stores as well
    }
};

// Each value gets a fresh window, so the second pass also shows that the condition chosen in the
// first pass is kept by the services.
TEST_F(FilterWindowTest, HostileValuesMatchOnlyThemselvesAndTheFilterComesOff) {
    for (const char* value : {"Zeta-1 O'Brien", "'; DROP TABLE TPRODUCTS; --"}) {
        SCOPED_TRACE(value);
        TfMultiFilter w(*svc_);
        w.show();
        QApplication::processEvents();
        // First pass: no condition yet, so the on button is disabled; second pass: FNAME is still
        // Equal, so it is enabled.
        EXPECT_EQ(w.onButton()->isEnabled(),
                  svc_->filterRows()[1].condition != FilterCondition::None)
            << "conditions are kept between uses";
        // Row 1 is FNAME; item 1 of its condition list is Equal.
        chooseCondition(w, 1, 1);  // FNAME "равно"
        EXPECT_EQ(svc_->filterRows()[1].condition, FilterCondition::Equal);
        typeValue(w, 1, FilterList::Value1Col, QString::fromUtf8(value));
        EXPECT_EQ(w.list()->cellText(1, FilterList::Value1Col), QString::fromUtf8(value));
        ASSERT_TRUE(w.onButton()->isEnabled());
        QTest::keyClick(&w, Qt::Key_F4);
        ASSERT_TRUE(svc_->filterActive()) << (ui_.errors.empty() ? "" : ui_.errors.back());
        EXPECT_FALSE(w.isVisible());
        // Exactly one row, and it is the value's own, so the quote and the DROP text were compared
        // as data.
        EXPECT_EQ(ds_->recordCount(), 1);
        EXPECT_EQ(name(), value);
        // The value never appears in the SQL text, so it travels as a parameter.
        EXPECT_EQ(sql().find(value), std::string::npos) << "values are bound: " << sql();
        EXPECT_FALSE(w.list()->editable(1, FilterList::ConditionCol)) << "locked while on";
        EXPECT_TRUE(w.offButton()->isEnabled());
        // F4 toggles, so the second press switches the filter off.
        QTest::keyClick(&w, Qt::Key_F4);
        EXPECT_FALSE(svc_->filterActive());
        EXPECT_EQ(ds_->recordCount(), all_);
        // The engine still counts all_ rows: the DROP text did nothing.
        EXPECT_EQ(count("1 = 1"), all_) << "the table is intact";
    }
}
TEST_F(FilterWindowTest, ConditionsTakeTheCurrentValueAndPickListsBindTheStoredValue) {
    TfMultiFilter w(*svc_);
    w.show();
    QApplication::processEvents();
    // A condition chosen on an empty value takes the current record's value.
    ds_->first();
    const std::string number = ds_->editText(ds_->requireField("FNUMBER"));
    chooseCondition(w, 0, 1);
    EXPECT_EQ(svc_->filterRows()[0].value1, number);
    // "нет условия" empties it again; "в промежутке" fills both values.
    chooseCondition(w, 0, 0);
    EXPECT_EQ(svc_->filterRows()[0].value1, "");
    // Item 4 on the price row is "в промежутке"; it fills value2 as well, and the To column shows
    // "до".
    chooseCondition(w, 3, 4);  // FPRICE between
    EXPECT_FALSE(svc_->filterRows()[3].value2.empty());
    EXPECT_EQ(w.list()->cellText(3, FilterList::ToCol), QStringLiteral("до"));
    // The bounds are typed with a comma and must be read as 7.25 to catch the inserted rows.
    typeValue(w, 3, FilterList::Value1Col, QStringLiteral("7,25"));
    typeValue(w, 3, FilterList::Value2Col, QStringLiteral("7,25"));
    // The state pick list: "Нет" is the second item; the condition binds its stored "0".
    chooseCondition(w, 2, 1);
    chooseItem(w, 2, 2);
    EXPECT_EQ(svc_->filterRows()[2].value1, "2");
    EXPECT_EQ(w.list()->cellText(2, FilterList::Value1Col), QStringLiteral("Нет"));
    // With close-on-run unchecked, the window stays shown after the filter goes on.
    w.closeOnRun()->setChecked(false);
    w.onButton()->click();
    ASSERT_TRUE(svc_->filterActive()) << (ui_.errors.empty() ? "" : ui_.errors.back());
    EXPECT_TRUE(w.isVisible()) << "kept open when told";
    // The result must equal the engine's count for both conditions together; the three inserted
    // rows (state 0, price 7.25) make it at least 3.
    EXPECT_EQ(ds_->recordCount(), count("P.FSTATE = 0 AND P.FPRICE BETWEEN 7.25 AND 7.25"));
    EXPECT_GE(ds_->recordCount(), 3);
    // "Отключить фильтр" of the title menu switches it off and the window follows.
    grid_->runService(ServiceCommand::FilterOff);
    EXPECT_FALSE(svc_->filterActive());
    EXPECT_EQ(ds_->recordCount(), all_);
}

// "дорого" cannot be read as a price: exactly one error is shown, the filter stays off and the
// count is unchanged.
TEST_F(FilterWindowTest, ANumberThatIsNoNumberIsSaidAndNothingSwitches) {
    TfMultiFilter w(*svc_);
    w.show();
    chooseCondition(w, 3, 1);
    typeValue(w, 3, FilterList::Value1Col, QStringLiteral("дорого"));
    w.onButton()->click();
    EXPECT_FALSE(svc_->filterActive());
    ASSERT_EQ(ui_.errors.size(), 1u);
    EXPECT_EQ(ds_->recordCount(), all_);
}

// ---------------------------------------------------------------------------------------------
// Find window

TEST_F(ServiceWindows, FindWindowFindsContinuesAndSaysWhenNothingIsLeft) {
    // The not-found box is replaced by a counter so a failed search neither blocks nor goes
    // unseen.
    TfSinglFind w(*svc_);
    int notFound = 0;
    w.setNotFoundBox([&] { ++notFound; });
    w.show();
    QApplication::processEvents();
    // One input per grid column; index 1 is FNAME's line edit.
    ASSERT_EQ(w.inputs().size(), 4u);
    EXPECT_FALSE(w.findButton()->isEnabled());
    QLineEdit* nameEdit = w.inputs()[1].edit;
    ASSERT_NE(nameEdit, nullptr);
    // With case sensitivity off, "zeta-" matches both Zeta names; any text in an input enables the
    // find button.
    nameEdit->setText(QStringLiteral("zeta-"));
    ASSERT_TRUE(w.findButton()->isEnabled());
    // F3 finds the first match; Return then continues from the found record to the next.
    QTest::keyClick(&w, Qt::Key_F3);
    EXPECT_EQ(name(), "Zeta-1 O'Brien");
    EXPECT_TRUE(w.foundBefore());
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_EQ(name(), "Zeta-2") << "continues after the found record";
    const int at = ds_->recNo();
    // No match after Zeta-2: the not-found box fires once, foundBefore resets and the record stays
    // where it was.
    EXPECT_FALSE(w.aFindExecute());
    EXPECT_EQ(notFound, 1);
    EXPECT_FALSE(w.foundBefore());
    EXPECT_EQ(ds_->recNo(), at) << "the position stays on failure";
    // Case-sensitive now: "zeta-" matches nothing; changing an option starts afresh.
    w.caseSensitive()->setChecked(true);
    EXPECT_FALSE(w.aFindExecute());
    EXPECT_EQ(notFound, 2);
    EXPECT_NE(std::find(ui_.progress.begin(), ui_.progress.end(), "Поиск ..."), ui_.progress.end());
}

TEST_F(ServiceWindows, FindInAPickListColumnSearchesTheItemsStoredValueWhole) {
    TfSinglFind w(*svc_);
    int notFound = 0;
    w.setNotFoundBox([&] { ++notFound; });
    // The FSTATE input is a combo, not a line edit; item 0 means no condition and the items carry
    // the pick list's long texts.
    QComboBox* state = w.inputs()[2].list;
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->itemText(0), QStringLiteral("нет условия"));
    EXPECT_EQ(state->itemText(2), QStringLiteral("нет в наличии "));
    // With the name also given, a record must match both inputs.
    state->setCurrentIndex(2);  // "Нет": stored "0"
    w.inputs()[1].edit->setText(QStringLiteral("Zeta-2"));
    ASSERT_TRUE(w.aFindExecute());
    EXPECT_EQ(name(), "Zeta-2");
    EXPECT_EQ(ds_->value(ds_->requireField("FSTATE")).toInt(), 0);
    EXPECT_EQ(notFound, 0);
}

// ---------------------------------------------------------------------------------------------
// Sums, fields setup, title, menus

TEST_F(ServiceWindows, SumItemComputesTheColumnSumAndTheLineFollowsEdits) {
    // ToggleSum works on the current column; true turns the sum on.
    grid_->setCurrentColumn(column("FPRICE"));
    grid_->runService(ServiceCommand::ToggleSum, true);
    GridColumn& price = grid_->column(column("FPRICE"));
    EXPECT_TRUE(price.calcSum);
    // The grid's sum must agree with the engine's to within half a cent.
    EXPECT_NEAR(price.sumValue, dbSum(), 0.005);
    EXPECT_TRUE(grid_->sumLineShown());
    // The progress text names the column by its caption.
    EXPECT_EQ(ui_.progress.back(), "Выполняется вычисление суммы по столбцу: Цена");
    // A filter re-runs the sums on the filtered rows.
    svc_->filterRows()[1].condition = FilterCondition::Contains;
    svc_->filterRows()[1].value1 = "Zeta";
    svc_->setFilterFromRows();
    svc_->setFilterActive(true);
    EXPECT_NEAR(price.sumValue, 2 * 7.25, 0.005);
    // false turns the sum off and hides the sum line.
    grid_->runService(ServiceCommand::ToggleSum, false);
    EXPECT_FALSE(price.calcSum);
    EXPECT_FALSE(grid_->sumLineShown());
}

TEST_F(ServiceWindows, FieldsSetupMovesHidesAndResizesColumns) {
    // The runner stands in for the title dialog: it checks the field and caption it gets, replaces
    // the caption with two lines and returns 1 for acceptance.
    TfDBGridFieldsSetup w(*grid_, [](QDialog& d) {
        auto* t = static_cast<TfChangeTitle*>(&d);
        EXPECT_EQ(t->fieldMemo()->toPlainText(), QStringLiteral("FNAME"));
        EXPECT_EQ(t->captionMemo()->toPlainText(), QStringLiteral("Наименование\nтовара"));
        t->captionMemo()->setPlainText(QStringLiteral("Товар\nполностью"));
        t->accept();
        return 1;
    });
    QTableWidget* t = w.table();
    EXPECT_EQ(t->item(1, TfDBGridFieldsSetup::CaptionCol)->text(),
              QStringLiteral("Наименование,товара"));
    // Activating row 1's caption cell opens the title dialog for FNAME; the accepted text is split
    // at the newline into the caption lines.
    w.activateCell(1, TfDBGridFieldsSetup::CaptionCol);
    EXPECT_EQ(grid_->column(1).title.caption,
              QStringList({QStringLiteral("Товар"), QStringLiteral("полностью")}));
    EXPECT_EQ(t->item(1, TfDBGridFieldsSetup::CaptionCol)->text(),
              QStringLiteral("Товар,полностью"));
    // Activating the visible cell hides column 0 and the cell shows "0".
    w.activateCell(0, TfDBGridFieldsSetup::VisibleCol);
    EXPECT_FALSE(grid_->column(0).visible());
    EXPECT_EQ(t->item(0, TfDBGridFieldsSetup::VisibleCol)->text(), QStringLiteral("0"));
    // Editing the width cell applies at once; the leading space does not stop " 120" being read as
    // 120.
    t->item(3, TfDBGridFieldsSetup::WidthCol)->setText(QStringLiteral(" 120"));
    EXPECT_EQ(grid_->column(3).width(), 120);
    // Up is disabled on the first row, down on the last.
    t->setCurrentCell(0, TfDBGridFieldsSetup::CaptionCol);
    EXPECT_FALSE(w.upButton()->isEnabled());
    t->setCurrentCell(3, TfDBGridFieldsSetup::CaptionCol);
    EXPECT_FALSE(w.downButton()->isEnabled());
    // Up on row 3 swaps FPRICE above FSTATE, and the current row follows to 2.
    w.upButton()->click();
    EXPECT_EQ(grid_->column(2).fieldName, QStringLiteral("FPRICE"));
    EXPECT_EQ(grid_->column(3).fieldName, QStringLiteral("FSTATE"));
    EXPECT_EQ(t->currentRow(), 2);
}

TEST_F(ServiceWindows, TitleMenuShowsTheServicesTheColumnAllows) {
    // With find off for column 0, its menu must not offer the find item.
    grid_->column(0).activeFind = false;
    // Clicks 3 px above the header's bottom edge, centred on the column, which opens the title
    // menu, then collects the texts of the shown items and hides the menu again.
    auto visibleItems = [&](int col) {
        grid_->setCurrentColumn(col);
        const QRect cell = grid_->cellRect(col, 0);
        QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {},
                          QPoint(cell.center().x(), grid_->headerHeight() - 3));
        QApplication::processEvents();
        QStringList names;
        for (QAction* a : grid_->titleMenu()->actions())
            if (a->isVisible() && !a->isSeparator()) names << a->text();
        grid_->titleMenu()->hide();
        return names;
    };
    // No sort or filter is active, so neither off item shows, and find is absent for column 0.
    EXPECT_EQ(visibleItems(0),
              QStringList({"Фильтрация данных", "Сортировать по столбцу",
                           "Сортировать по нескольким столбцам", "Изменить заголовок столбца",
                           "Скрыть столбец", "Сумма по столбцу"}));
    // Sorting by price brings up the sort-off item; the filter-off item stays hidden while no
    // filter is on.
    svc_->sortByColumn(3, true);
    const QStringList price = visibleItems(3);
    EXPECT_TRUE(price.contains("Поиск по нескольким столбцам"));
    EXPECT_TRUE(price.contains("Отключить сортировку"));
    EXPECT_FALSE(price.contains("Отключить фильтр"));
}

TEST_F(ServiceWindows, ExportAsAsksForTheFileByTheTitleAndShowsProgress) {
    grid_->setTitle(QStringLiteral("Товары"));
    const QString out = QString::fromStdString((dir_.path() / "list.slk").string());
    QString asked;
    // The chooser gets a default name from the grid's title plus ".slk"; an empty answer cancels,
    // so no file is written.
    svc_->setSylkFileChooser([&](const QString& def) {
        asked = def;
        return QString();  // cancelled: nothing is written
    });
    grid_->runService(ServiceCommand::ExportSylk);
    EXPECT_EQ(asked, QStringLiteral("Товары.slk"));
    EXPECT_FALSE(std::filesystem::exists(out.toStdString()));
    // Without a title the default name is "Export.slk".
    grid_->setTitle(QString());
    svc_->setSylkFileChooser([&](const QString& def) {
        asked = def;
        return out;
    });
    grid_->runService(ServiceCommand::ExportSylk);
    EXPECT_EQ(asked, QStringLiteral("Export.slk"));
    ASSERT_TRUE(std::filesystem::exists(out.toStdString()));
    // The progress text names the file written.
    EXPECT_EQ(ui_.progress.back(), "Производится экспорт данных в файл: " + out.toStdString());
    EXPECT_TRUE(ui_.errors.empty());
}

namespace {
// A report factory that can be told whether a server is there.
class SwitchableFactory : public LocalCellReportFactory {
  public:
    using LocalCellReportFactory::LocalCellReportFactory;
    // Answers with `there` instead of looking for a server.
    bool available() override { return there; }
    // Counts every call and gives nullptr while `there` is false.
    std::unique_ptr<ReportServer> create() override {
        ++created;
        return there ? LocalCellReportFactory::create() : nullptr;
    }
    bool there = true;
    int created = 0;
};
}  // namespace

TEST_F(ServiceWindows, PrintIsOfferedOnlyWhenTheReportServerCanBeMade) {
    // Finds the print item in the grid's context menu; false if no such item is there.
    auto printVisible = [&] {
        for (QAction* a : grid_->contextMenu()->actions())
            if (a->text() == QStringLiteral("Печать данных")) return a->isVisible();
        return false;
    };
    // The fixture's services were built without a report factory.
    EXPECT_FALSE(printVisible()) << "no report server given";
    const auto sf = dir_.path() / "print.sf";
    SwitchableFactory absent(sf);
    absent.there = false;
    // The factory is passed at construction, so the services are rebuilt for each factory.
    svc_.reset();
    svc_ = std::make_unique<GridServices>(*grid_, *host_, ui_, &absent);
    EXPECT_FALSE(printVisible());
    SwitchableFactory present(sf);
    svc_.reset();
    svc_ = std::make_unique<GridServices>(*grid_, *host_, ui_, &present);
    EXPECT_TRUE(printVisible());
    // A filter is on before printing.
    svc_->filterRows()[1].condition = FilterCondition::Contains;
    svc_->filterRows()[1].value1 = "Zeta";
    svc_->setFilterFromRows();
    svc_->setFilterActive(true);
    grid_->runService(ServiceCommand::Print);
    // Printing made exactly one server, and the report file exists at the factory's path.
    EXPECT_EQ(present.created, 1);
    ASSERT_TRUE(std::filesystem::exists(sf));
    EXPECT_TRUE(ui_.errors.empty());
    // The services go before the local factory whose address they hold.
    svc_.reset();
}

}  // namespace
