// Editing cells of a real catalogue database through the grid: what Enter, Esc and the blank
// date text store, read back over a second connection, a post that the database refuses, what
// the host's own posts and moves store; and the first screen of a large SQL set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "database.h"
#include "dbgrid_ex.h"
#include "grid_fixture.h"
#include "inplace_edit.h"
#include "sql_dataset.h"
#include "statement.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::grid;
using gridtest::typeText;

namespace {

class GridEditing : public ::testing::Test {
  protected:
    void SetUp() override {
        path = zentra::testing::copyTemplateDatabase("demo", dir);
        db::ConnectParams p;
        p.database = path;
        database.open(p);
        other.open(p);
        ds = std::make_unique<data::SqlDataSet>(database);
        ds->setSelectSql(
            "SELECT FID, FNAME, FCREATEDATE, FNEW FROM TPRODUCTS WHERE FID <= 20 ORDER BY FID");
        ds->setModifySql(
            "UPDATE TPRODUCTS SET FNAME = :FNAME, FCREATEDATE = :FCREATEDATE, FNEW = :FNEW WHERE "
            "FID = :OLD_FID");
        // The host commits each posted row, as the client does.
        ds->afterPost = [this](data::DataSet&) { database.defaultTransaction().commitRetaining(); };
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
        grid->addColumn("FNAME").setWidth(200);
        grid->addColumn("FCREATEDATE").columnType = ColumnType::DateTime;
        grid->addColumn("FNEW").columnType = ColumnType::CheckBox;
        grid->setDataSet(ds.get());
        grid->resize(500, 300);
        grid->show();
        grid->activateWindow();
        grid->setFocus();
        QApplication::processEvents();
        ds->moveTo(2);
        fid = static_cast<int>(ds->value(0).toInt());
    }
    void TearDown() override {
        grid.reset();
        ds.reset();
    }

    // The stored value, read over the second connection in a fresh transaction.
    data::Value stored(const char* column) {
        db::Transaction tr(other);
        db::Statement st(other, std::string("SELECT ") + column + " FROM TPRODUCTS WHERE FID = :F",
                         &tr);
        st.setParam("F", fid);
        st.execute();
        EXPECT_TRUE(st.fetch());
        data::Value v = st.value(0);
        st.close();
        tr.commit();
        return v;
    }
    void keyToFocus(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k), m);
        QApplication::processEvents();
    }

    zentra::testing::TempDir dir;
    std::string path;
    db::Database database, other;
    std::unique_ptr<data::SqlDataSet> ds;
    std::unique_ptr<DBGridEx> grid;
    std::vector<std::string> errors;
    int fid = 0;
};

}  // namespace

TEST_F(GridEditing, EnterPostsAndEscRestores) {
    const std::string original = stored("FNAME").toText();
    grid->setCurrentColumn(1);
    keyToFocus(Qt::Key_Return);
    ASSERT_TRUE(grid->editing());
    EXPECT_EQ(grid->editor()->text().toStdString(), original);
    typeText(grid->editor(), QStringLiteral("Новое имя"));
    keyToFocus(Qt::Key_Return);
    EXPECT_FALSE(grid->editing());
    EXPECT_EQ(ds->state(), data::DataSetState::Browse);
    EXPECT_EQ(stored("FNAME").toText(), "Новое имя");

    keyToFocus(Qt::Key_Return);
    typeText(grid->editor(), QStringLiteral("Не сохранять"));
    keyToFocus(Qt::Key_Escape);
    EXPECT_FALSE(grid->editing());
    EXPECT_EQ(ds->state(), data::DataSetState::Browse);
    EXPECT_EQ(ds->value(1).toText(), "Новое имя");
    EXPECT_EQ(stored("FNAME").toText(), "Новое имя");
    EXPECT_TRUE(errors.empty());
}

TEST_F(GridEditing, BlankDateStoresNullAndTypedDateIsStored) {
    ASSERT_FALSE(stored("FCREATEDATE").isNull());
    grid->setCurrentColumn(2);
    keyToFocus(Qt::Key_Return);
    ASSERT_TRUE(grid->editing());
    ASSERT_FALSE(grid->editor()->inputMask().isEmpty());
    grid->editor()->selectAll();
    QTest::keyClick(grid->editor(), Qt::Key_Delete);
    EXPECT_EQ(grid->editor()->editorText(), QStringLiteral("  .  .    "));
    keyToFocus(Qt::Key_Return);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(stored("FCREATEDATE").isNull());
    EXPECT_EQ(grid->cellText(grid->column(2), ds->recNo()), QString());

    keyToFocus(Qt::Key_Return);
    grid->editor()->setCursorPosition(0);
    typeText(grid->editor(), QStringLiteral("03022025"));
    keyToFocus(Qt::Key_Return);
    EXPECT_EQ(stored("FCREATEDATE").toDate(), text::Date::fromYmd(2025, 2, 3));
    EXPECT_EQ(grid->cellText(grid->column(2), ds->recNo()), QStringLiteral("03.02.2025"));
}

TEST_F(GridEditing, RefusedPostRestoresTheTextAndReportsTheError) {
    const std::string original = stored("FNAME").toText();
    // Another connection holds the row: our update meets a lock conflict at once.
    db::Transaction holder(other);
    db::Statement lock(other, "UPDATE TPRODUCTS SET FNAME = FNAME WHERE FID = :F", &holder);
    lock.setParam("F", fid);
    lock.execute();

    grid->setCurrentColumn(1);
    keyToFocus(Qt::Key_Return);
    typeText(grid->editor(), QStringLiteral("Не пройдёт"));
    keyToFocus(Qt::Key_Return);
    ASSERT_EQ(errors.size(), 1u);  // told, not swallowed
    EXPECT_FALSE(errors[0].empty());
    EXPECT_FALSE(grid->editing());
    EXPECT_EQ(ds->state(), data::DataSetState::Browse);
    EXPECT_EQ(ds->value(1).toText(), original);
    EXPECT_EQ(grid->cellText(grid->column(1), ds->recNo()).toStdString(), original);
    holder.rollback();
    EXPECT_EQ(stored("FNAME").toText(), original);

    // A bad date is refused the same way, before the database is asked.
    grid->setCurrentColumn(2);
    keyToFocus(Qt::Key_Return);
    grid->editor()->setCursorPosition(0);
    typeText(grid->editor(), QStringLiteral("31022025"));
    keyToFocus(Qt::Key_Return);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("не является датой"), std::string::npos) << errors[1];
    EXPECT_EQ(ds->state(), data::DataSetState::Browse);
}

TEST_F(GridEditing, CheckBoxToggleIsStoredWhenMovingOn) {
    const int before = static_cast<int>(stored("FNEW").toInt());
    grid->setCurrentColumn(3);
    keyToFocus(Qt::Key_Space);  // a typed character toggles a check box
    EXPECT_EQ(ds->value(3).toInt(), before == 0 ? 1 : 0);
    keyToFocus(Qt::Key_Down);
    EXPECT_EQ(stored("FNEW").toInt(), before == 0 ? 1 : 0);
}

TEST_F(GridEditing, HostPostingOrMovingWhileTheEditorIsOpenKeepsTheTypedText) {
    // A toolbar button, a shortcut or a timer of the host posts or moves the data set while the
    // user is still typing in the cell: the typed text is what gets stored.
    struct Case {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"post", [&] { ds->post(); }},   {"next", [&] { ds->next(); }},
        {"prior", [&] { ds->prior(); }}, {"first", [&] { ds->first(); }},
        {"last", [&] { ds->last(); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        ds->moveTo(2);
        grid->setCurrentColumn(1);
        keyToFocus(Qt::Key_Return);
        ASSERT_TRUE(grid->editing()) << c.name;
        const QString typed = QStringLiteral("Набрано %1").arg(++n);
        typeText(grid->editor(), typed);
        c.act();
        EXPECT_FALSE(grid->editing()) << c.name;
        EXPECT_EQ(ds->state(), data::DataSetState::Browse) << c.name;
        EXPECT_EQ(stored("FNAME").toText(), typed.toStdString()) << c.name;
    }
    EXPECT_TRUE(errors.empty());

    // A text the field refuses stops the host's post with the reason; the editor stays open
    // with what the user typed, and the record stays in its edit state.
    ds->moveTo(2);
    const data::Value date = stored("FCREATEDATE");
    grid->setCurrentColumn(2);
    keyToFocus(Qt::Key_Return);
    grid->editor()->setCursorPosition(0);
    typeText(grid->editor(), QStringLiteral("31022025"));
    EXPECT_THROW(ds->post(), data::DataError);
    ASSERT_TRUE(grid->editing());
    EXPECT_EQ(grid->editor()->editorText(), QStringLiteral("31.02.2025"));
    EXPECT_EQ(ds->state(), data::DataSetState::Edit);
    keyToFocus(Qt::Key_Escape);
    EXPECT_EQ(ds->state(), data::DataSetState::Browse);
    EXPECT_EQ(stored("FCREATEDATE"), date);
}

TEST(GridLargeSet, FirstScreenReadsOnlyItsRowsAndTheCountFollows) {
    zentra::testing::TempDir dir;
    db::Database database;
    db::ConnectParams p;
    p.database = zentra::testing::copyTemplateDatabase("demo", dir);
    database.open(p);
    db::Statement count(database, "SELECT COUNT(*) FROM TPRODUCTS");
    const int total = static_cast<int>(count.executeScalar().toInt());
    count.close();
    ASSERT_GT(total, 1000);
    data::SqlDataSet ds(database);
    ds.setSelectSql("SELECT FID, FNAME, FPRICE FROM TPRODUCTS ORDER BY FID");
    ds.open();
    DBGridEx grid;
    std::vector<std::string> errors;
    grid.setErrorSink([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            errors.push_back(ex.what());
        }
    });
    grid.resize(500, 300);
    grid.setDataSet(&ds);
    grid.show();
    grid.viewport()->repaint();  // the first paint, before any window message
    const int atFirstPaint = ds.fetchedCount();
    EXPECT_LT(atFirstPaint, total);
    EXPECT_EQ(grid.statusText(), QStringLiteral("записей: не менее %1").arg(atFirstPaint));
    // Until the count is known the bar has the five steps of a set without record numbers.
    QScrollBar* v = grid.verticalScrollBar();
    EXPECT_EQ(v->maximum(), 4);
    EXPECT_EQ(v->value(), 0);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds.recNo(), 1);

    // The rest is read between window messages; then the count and the record bar show.
    QElapsedTimer clock;
    clock.start();
    while (!ds.allFetched() && clock.elapsed() < 60000)
        QApplication::processEvents();
    ASSERT_TRUE(ds.allFetched());
    EXPECT_EQ(ds.fetchedCount(), total);
    EXPECT_EQ(grid.statusText(), QStringLiteral("записей: %1").arg(total));
    EXPECT_EQ(v->minimum(), 1);
    EXPECT_EQ(v->maximum(), total);
    EXPECT_EQ(v->value(), 2);
    EXPECT_TRUE(errors.empty());
}

TEST(GridLargeSet, AReadFailingBehindTheFirstScreenIsToldOnce) {
    zentra::testing::TempDir dir;
    db::Database database;
    db::ConnectParams p;
    p.database = zentra::testing::copyTemplateDatabase("demo", dir);
    database.open(p);
    // The 600th product makes the select fail: after the first screen, while reading on.
    db::Statement nth(database, "SELECT FID FROM TPRODUCTS ORDER BY FID ROWS 600 TO 600");
    const long long bad = nth.executeScalar().toInt();
    nth.close();
    data::SqlDataSet ds(database);
    ds.setSelectSql("SELECT FID, 1 / (FID - " + std::to_string(bad) +
                    ") AS FQ FROM TPRODUCTS ORDER BY FID");
    ds.open();
    DBGridEx grid;
    std::vector<std::string> errors;
    grid.setErrorSink([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            errors.push_back(ex.what());
        }
    });
    grid.resize(400, 300);
    grid.setDataSet(&ds);
    grid.show();
    QElapsedTimer clock;
    clock.start();
    while (errors.empty() && clock.elapsed() < 20000)
        QApplication::processEvents();
    ASSERT_EQ(errors.size(), 1u);
    // Painting and moving on do not tell it again; the rows read stay on screen.
    for (int i = 0; i < 5; ++i) {
        grid.viewport()->repaint();
        QTest::keyClick(&grid, Qt::Key_Down);
        QApplication::processEvents();
    }
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(ds.recNo(), 5);
    EXPECT_FALSE(ds.allFetched());
    EXPECT_EQ(grid.statusText(), QStringLiteral("записей: не менее %1").arg(ds.fetchedCount()));
}
