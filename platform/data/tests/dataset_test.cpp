// The same behaviours checked on both data set implementations, then what only the SQL one does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "database.h"
#include "error.h"
#include "sql_dataset.h"
#include "sql_script.h"
#include "statement.h"
#include "statements.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::data;
using text::Date;

namespace {

// Five rows with FID 1 to 5, price i * 10.5 and the date of day i, so row 1 costs 21 and row 2 is
// dated 3 January; the assertions below rely on these numbers.
std::vector<std::vector<Value>> sampleRows() {
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= 5; ++i) {
        rows.push_back({Value(i), Value("Товар " + std::to_string(i)), Value(i * 10.5),
                        Value(Date::fromYmd(2026, 1, i))});
    }
    return rows;
}

// Counts four kinds of notification; updateData, rowPosted and rowDeleted are ignored here.
struct Counter : DataLink {
    int changed = 0, moves = 0, record = 0, state = 0;
    void dataSetChanged(DataSet&) override { ++changed; }
    void scrolled(DataSet&) override { ++moves; }
    void recordChanged(DataSet&, int) override { ++record; }
    void stateChanged(DataSet&) override { ++state; }
};

// Makes a data set of the sample rows, open, with fields FID, FNAME, FPRICE (2 decimals), FDATE.
class Maker {
  public:
    virtual ~Maker() = default;
    virtual std::unique_ptr<DataSet> make() = 0;
};

class MemoryMaker : public Maker {
  public:
    std::unique_ptr<DataSet> make() override {
        // Positional initialisers fill name, label, kind, size and decimals: FNAME is limited to
        // 40 characters and FPRICE shows 2 decimals, matching the NUMERIC(15,2) column of the SQL
        // table.
        auto ds = std::make_unique<MemoryDataSet>(
            std::vector<FieldDef>{{"FID", "", FieldKind::Integer},
                                  {"FNAME", "", FieldKind::Text, 40},
                                  {"FPRICE", "", FieldKind::Float, 0, 2},
                                  {"FDATE", "", FieldKind::Date}});
        ds->setInitialRows(sampleRows());
        ds->open();
        return ds;
    }
};

class SqlMaker : public Maker {
  public:
    // The generator starts at 100, so the first key the database assigns is 101; the rows are
    // committed so that statements in other transactions see them.
    SqlMaker() {
        db::ConnectParams p;
        p.database = dir.file("ds.fdb");
        database.create(p);
        db::runSqlScript(database, R"(
            CREATE TABLE T (FID INTEGER NOT NULL PRIMARY KEY, FNAME VARCHAR(40),
                            FPRICE NUMERIC(15,2), FDATE DATE);
            CREATE GENERATOR G; SET GENERATOR G TO 100;)");
        db::Statement ins(database, "INSERT INTO T VALUES (:A, :B, :C, :D)");
        for (const auto& r : sampleRows()) {
            ins.setParam("A", r[0]);
            ins.setParam("B", r[1]);
            ins.setParam("C", r[2]);
            ins.setParam("D", r[3]);
            ins.execute();
        }
        database.defaultTransaction().commitRetaining();
    }
    std::unique_ptr<DataSet> make() override {
        auto ds = std::make_unique<SqlDataSet>(database);
        ds->setSelectSql("SELECT FID, FNAME, FPRICE, FDATE FROM T ORDER BY FID");
        // :OLD_FID takes the key as it was before the edit, so the update still finds its row.
        ds->setModifySql(
            "UPDATE T SET FNAME = :FNAME, FPRICE = :FPRICE, FDATE = :FDATE WHERE FID = :OLD_FID");
        // COALESCE keeps a FID the user gave and otherwise draws the next generator value;
        // RETURNING FID hands that key back into the posted row.
        ds->setInsertSql(
            "INSERT INTO T (FID, FNAME, FPRICE, FDATE) VALUES "
            "(COALESCE(:FID, GEN_ID(G, 1)), :FNAME, :FPRICE, :FDATE) RETURNING FID");
        ds->setDeleteSql("DELETE FROM T WHERE FID = :FID");
        ds->open();
        return ds;
    }
    // Members are destroyed in reverse order, so database goes before dir.
    zentra::testing::TempDir dir;
    db::Database database;
};

class DataSetBehaviour : public ::testing::TestWithParam<bool> {
  protected:
    // false runs the memory data set and true the SQL one, as the suite names below show.
    void SetUp() override {
        if (GetParam())
            maker = std::make_unique<SqlMaker>();
        else
            maker = std::make_unique<MemoryMaker>();
        ds = maker->make();
    }
    std::unique_ptr<Maker> maker;
    std::unique_ptr<DataSet> ds;
};

}  // namespace

TEST_P(DataSetBehaviour, CursorMovesAndStopsAtTheEnds) {
    EXPECT_EQ(ds->recNo(), 0);
    EXPECT_TRUE(ds->bof());
    EXPECT_FALSE(ds->eof());
    ds->next();
    EXPECT_EQ(ds->value("FID").toInt(), 2);
    // From row 1 only three steps remain, so the move stops on the last row and sets eof.
    EXPECT_EQ(ds->moveBy(10), 3);
    EXPECT_TRUE(ds->eof());
    EXPECT_EQ(ds->value(0).toInt(), 5);
    EXPECT_EQ(ds->moveBy(-2), -2);
    EXPECT_FALSE(ds->eof());
    // The third prior finds no earlier row: it leaves the cursor on row 0 and sets bof.
    ds->prior();
    ds->prior();
    ds->prior();
    EXPECT_TRUE(ds->bof());
    EXPECT_EQ(ds->recNo(), 0);
    ds->last();
    EXPECT_EQ(ds->recNo(), 4);
    EXPECT_EQ(ds->recordCount(), 5);
    // Reading another row leaves the cursor where it is.
    EXPECT_EQ(ds->valueAt(1, 1).toText(), "Товар 2");
    EXPECT_EQ(ds->displayTextAt(1, 2), "21,00");
    EXPECT_EQ(ds->recNo(), 4);
    // With five rows the highest index is 4, so row 5 is refused.
    EXPECT_FALSE(ds->moveTo(5));
    EXPECT_TRUE(ds->moveTo(2));
    EXPECT_EQ(ds->displayText(3), "03.01.2026");
}

TEST_P(DataSetBehaviour, EditPostAndCancel) {
    ds->moveTo(1);
    ds->edit();
    // The text is parsed into 1234.5; the edit text then shows it with two decimals and no
    // grouping, while the display text differs from it.
    ds->setEditText(2, "1 234,5");
    ds->setValue("FNAME", "Ёлка");
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(ds->editText(2), "1234,50");
    ds->post();
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_DOUBLE_EQ(ds->value(2).toDouble(), 1234.5);
    EXPECT_EQ(ds->displayText(2),
              "1\xC2\xA0"
              "234,50");

    // A value set while browsing puts the data set into Edit; cancel restores the posted name.
    ds->setValue(1, "Отменено");  // starts editing by itself
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    ds->cancel();
    EXPECT_EQ(ds->value(1).toText(), "Ёлка");

    // A bad text is refused and the edit goes on with the user's other values.
    ds->edit();
    ds->setValue(1, "Новое имя");
    // Refused in turn: a second comma, a date that does not exist, a fraction in an Integer field
    // and 41 characters in a 40-character field.
    EXPECT_THROW(ds->setEditText(2, "12,3,4"), DataError);
    EXPECT_THROW(ds->setEditText(3, "31.02.2026"), DataError);
    EXPECT_THROW(ds->setEditText(0, "1,5"), DataError);
    EXPECT_THROW(ds->setEditText(1, std::string(41, 'x')), DataError);
    EXPECT_EQ(ds->value(1).toText(), "Новое имя");
    // An empty text stores Null rather than refusing.
    ds->setEditText(3, "");
    EXPECT_TRUE(ds->value(3).isNull());
    ds->post();

    // Moving the cursor posts a pending edit.
    ds->setValue(1, "Перенесено");
    ds->next();
    EXPECT_EQ(ds->valueAt(1, 1).toText(), "Перенесено");

    // Stored rows survive reopening; a memory data set starts again from its initial rows.
    if (!GetParam()) return;
    ds->close();
    ds->open();
    ds->moveTo(1);
    EXPECT_EQ(ds->value(1).toText(), "Перенесено");
    EXPECT_TRUE(ds->value(3).isNull());
}

TEST_P(DataSetBehaviour, InsertAppendDeleteAndBookmarks) {
    ds->moveTo(2);
    const Bookmark third = ds->bookmark();
    ds->moveTo(4);
    const Bookmark fifth = ds->bookmark();
    ds->moveTo(1);
    // Inserting at row 1 puts the new row there and pushes the old rows down; append then adds row
    // 6 of seven.
    ds->insert();
    // An explicit key, so in the SQL case COALESCE keeps 50 instead of using the generator.
    ds->setValue(0, 50);
    ds->setValue(1, "Вставлен");
    ds->post();
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(ds->recordCount(), 6);
    ds->append();
    ds->setValue(0, 60);
    ds->setValue(1, "В конце");
    ds->post();
    EXPECT_EQ(ds->recNo(), 6);
    ds->moveTo(0);
    const Bookmark first = ds->bookmark();
    // Deleting row 0 moves the inserted row to position 0, where the cursor stays.
    ds->remove();  // the first row
    EXPECT_FALSE(ds->bookmarkValid(first));
    EXPECT_FALSE(ds->gotoBookmark(first));
    EXPECT_EQ(ds->value(1).toText(), "Вставлен");  // the cursor stays at the same position
    // Bookmarks taken before the insert and the delete still find their rows, though their
    // positions changed.
    ASSERT_TRUE(ds->gotoBookmark(third));
    EXPECT_EQ(ds->value(0).toInt(), 3);
    ASSERT_TRUE(ds->gotoBookmark(fifth));
    EXPECT_EQ(ds->value(0).toInt(), 5);
    // bookmarkAt reads any fetched row's bookmark without moving the cursor.
    const int here = ds->recNo();
    EXPECT_EQ(ds->bookmarkAt(here), fifth);
    EXPECT_EQ(ds->bookmarkAt(2), third);
    EXPECT_EQ(ds->bookmarkAt(-1), kNoBookmark);
    EXPECT_EQ(ds->bookmarkAt(ds->fetchedCount()), kNoBookmark);
    EXPECT_EQ(ds->recNo(), here);
    ds->last();
    // Removes the appended row: seven rows minus two deleted leaves five.
    ds->remove();
    EXPECT_EQ(ds->value(0).toInt(), 5);  // on the new last row
    EXPECT_EQ(ds->recordCount(), 5);
    // Inserting then cancelling leaves nothing behind.
    ds->insert();
    ds->cancel();
    EXPECT_EQ(ds->recordCount(), 5);
}

TEST_P(DataSetBehaviour, HooksCanRefuseAndNotificationsCoalesce) {
    std::vector<std::string> calls;
    ds->beforePost = [&](DataSet& d) {
        calls.push_back("beforePost");
        if (d.value(1).toText().empty()) throw DataError("Не заполнено наименование");
    };
    ds->afterPost = [&](DataSet&) { calls.push_back("afterPost"); };
    ds->beforeDelete = [&](DataSet&) { throw DataError("Удалять нельзя"); };
    ds->edit();
    ds->setValue(1, "");
    // beforePost refuses the empty name and the data set stays in Edit; afterPost runs only for
    // the second, accepted post.
    EXPECT_THROW(ds->post(), DataError);
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    ds->setValue(1, "Есть имя");
    ds->post();
    EXPECT_EQ(calls, (std::vector<std::string>{"beforePost", "beforePost", "afterPost"}));
    EXPECT_THROW(ds->remove(), DataError);
    EXPECT_EQ(ds->recordCount(), 5);

    Counter c;
    ds->attach(&c);
    ds->next();
    EXPECT_EQ(c.moves, 1);
    ds->disableControls();
    // Disabled twice, so the first enableControls still sends nothing; the second sends one
    // dataSetChanged for everything missed, and the moves made while disabled are not sent as
    // scrolls.
    ds->disableControls();
    ds->first();
    ds->setValue(1, "x");
    ds->post();
    ds->last();
    ds->enableControls();
    EXPECT_EQ(c.changed, 0);  // still disabled once
    ds->enableControls();
    EXPECT_EQ(c.changed, 1);
    EXPECT_EQ(c.moves, 1);
    ds->detach(&c);
    ds->first();
    EXPECT_EQ(c.moves, 1);
}

TEST_P(DataSetBehaviour, FieldVisibilityIsToldToTheControlsOnlyWhenItChanges) {
    EXPECT_TRUE(ds->field(1).visible);  // fields start shown
    EXPECT_TRUE(ds->isSequenced());
    Counter c;
    ds->attach(&c);
    struct Step {
        int field;
        bool visible;
        int changedAfter;  // dataSetChanged calls so far
    } steps[] = {{1, false, 1}, {1, false, 1}, {2, false, 2}, {1, true, 3}, {1, true, 3}};
    for (const Step& s : steps) {
        ds->setFieldVisible(s.field, s.visible);
        EXPECT_EQ(ds->field(s.field).visible, s.visible);
        EXPECT_EQ(c.changed, s.changedAfter) << s.field << " " << s.visible;
    }
    // While the controls are disabled the change waits for enabling, like any other.
    ds->disableControls();
    ds->setFieldVisible(3, false);
    EXPECT_EQ(c.changed, 3);
    ds->enableControls();
    EXPECT_EQ(c.changed, 4);
    EXPECT_EQ(c.moves, 0);
    ds->detach(&c);
}

TEST_P(DataSetBehaviour, ControlsWriteTheirInputBeforeTheRowIsStored) {
    // A control that still holds typed text and writes it when asked, as a cell editor does.
    struct Editor : DataLink {
        std::string pending;
        int asked = 0;
        void updateData(DataSet& d) override {
            ++asked;
            if (!pending.empty()) d.setValue(1, pending);
            pending.clear();
        }
    } ed;
    ds->attach(&ed);
    struct Case {
        const char* name;
        std::function<void()> act;
        bool disabled;  // the controls are disabled around the step, as during a walk
    } cases[] = {
        {"post", [&] { ds->post(); }, false},
        {"next", [&] { ds->next(); }, false},
        {"moveTo", [&] { ds->moveTo(3); }, false},
        {"first", [&] { ds->first(); }, false},
        {"last", [&] { ds->last(); }, false},
        {"insert",
         [&] {
             ds->insert();
             ds->cancel();
         },
         false},
        {"next while disabled", [&] { ds->next(); }, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case starts editing row 1 with new pending text; the step must ask the editor
        // exactly once and leave that text stored with the data set back in Browse.
        ds->moveTo(1);
        ds->edit();
        ed.pending = "Набрано " + std::to_string(++n);
        if (c.disabled) ds->disableControls();
        c.act();
        if (c.disabled) ds->enableControls();
        EXPECT_EQ(ds->state(), DataSetState::Browse) << c.name;
        EXPECT_EQ(ds->valueAt(1, 1).toText(), "Набрано " + std::to_string(n)) << c.name;
        EXPECT_EQ(ed.asked, n) << c.name;
    }
    // Nothing to store, nothing asked.
    ds->post();
    ds->next();
    EXPECT_EQ(ed.asked, n);
    ds->detach(&ed);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, DataSetBehaviour, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sql" : "Memory"; });

TEST(SqlDataSet, FailedPostKeepsTheEditAndKeysComeFromTheDatabase) {
    SqlMaker m;
    auto ds = m.make();
    ds->append();
    ds->setValue(1, "Ключ из генератора");
    ds->post();
    // No FID was given, so the generator, set to 100, supplies 101.
    EXPECT_EQ(ds->value(0).toInt(), 101);
    ds->append();
    ds->setValue(0, 2);  // already taken
    ds->setValue(1, "Дубль");
    try {
        ds->post();
        FAIL();
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.engineCode(), db::DbError::kUniqueKeyViolation);
    }
    EXPECT_EQ(ds->state(), DataSetState::Insert);
    EXPECT_EQ(ds->value(1).toText(), "Дубль");
    ds->setValue(0, 77);
    ds->post();
    db::Statement count(m.database, "SELECT COUNT(*) FROM T");
    // Five sample rows plus the rows with keys 101 and 77.
    EXPECT_EQ(count.executeScalar().toInt(), 7);
}

// Running totals hear of a row only once the database took it: a refused insert sends nothing,
// an accepted one its values after (before all Null), an edit both sides, a delete the row.
TEST(SqlDataSet, StoredAndDeletedRowsAreToldOnlyAfterTheDatabaseAcceptedThem) {
    SqlMaker m;
    auto ds = m.make();
    struct Rows : DataLink {
        std::vector<std::string> seen;
        void rowPosted(DataSet&, const std::vector<Value>& b,
                       const std::vector<Value>& a) override {
            seen.push_back("post " + (b[2].isNull() ? std::string("null") : b[2].toText()) +
                           " -> " + a[2].toText());
        }
        void rowDeleted(DataSet&, const std::vector<Value>& v) override {
            seen.push_back("delete " + v[2].toText());
        }
    } rows;
    ds->attach(&rows);
    ds->append();
    ds->setValue(0, 2);  // already taken
    ds->setValue(2, 7.5);
    // The refused insert sends no rowPosted; only the retry with key 77 does, with all-Null values
    // before.
    EXPECT_THROW(ds->post(), db::DbError);
    EXPECT_TRUE(rows.seen.empty());
    ds->setValue(0, 77);
    ds->post();
    ds->first();
    ds->edit();
    ds->setValue(2, 1.25);
    // A cancelled edit is never stored, so it is not told; the posted edit reports row 0 going
    // from 10.5 to 1.25, and the delete reports 1.25.
    ds->cancel();
    ds->edit();
    ds->setValue(2, 1.25);
    ds->post();
    ds->remove();
    EXPECT_EQ(rows.seen,
              (std::vector<std::string>{"post null -> 7.5", "post 10.5 -> 1.25", "delete 1.25"}));
    ds->detach(&rows);
}

TEST(SqlDataSet, ProductListEditsTheBasketAndRefreshes) {
    zentra::testing::TempDir dir;
    db::Database database;
    db::ConnectParams p;
    p.database = zentra::testing::copyTemplateDatabase("demo", dir);
    database.open(p);
    db::Transaction trMain(database);
    // The list runs in its own transaction; afterPost commits it retaining, so a statement in the
    // default transaction sees the posted quantity.
    SqlDataSet products(database, &trMain);
    products.setSelectSql(std::string(catalogue::sql::kProductsSelect) + "WHERE (FSTATE > 0) ");
    products.setModifySql(std::string(catalogue::sql::kProductsModify));
    products.setRefreshSql(std::string(catalogue::sql::kProductColumns) +
                           "GET_DIR_PRODUCTS('',-3,1,10,'') WHERE FID=:FID");
    // Names in any case meet the same upper-cased entries the statements' parameters look up.
    products.setParam("DIRLIST", "");
    products.setParam("PIDDIRECTORIES", -3);
    products.setParam("pDiscountType", 1);
    products.setParam("pDiscount", 10.0);
    products.setParam("PANALOGGROUP", "");
    products.afterPost = [&](DataSet&) { trMain.commitRetaining(); };
    products.open();
    ASSERT_GT(products.recordCount(), 0);
    EXPECT_EQ(products.fieldCount(), 31);
    // Two decimals taken from the scale of the column's numeric type.
    EXPECT_EQ(products.field(products.fieldIndex("FPRICE")).decimals, 2);
    products.moveTo(0);
    const double price = products.value("FPRICE").toDouble();
    products.setValue("FQTY", 3.0);
    products.setValue("FAMOUNT", 3 * price);
    products.post();
    const int64_t id = products.value("FID").toInt();
    // Committed at once: another transaction sees it.
    db::Statement sum(database, catalogue::sql::qGetSum.select);
    sum.execute();
    ASSERT_TRUE(sum.fetch());
    EXPECT_DOUBLE_EQ(sum.value("QTY").toDouble(), 3);
    sum.close();
    // Reopens the whole list and returns to the row with the same FID.
    dynamic_cast<SqlDataSet&>(products).refresh();
    EXPECT_EQ(products.value("FID").toInt(), id);
    EXPECT_DOUBLE_EQ(products.value("FQTY").toDouble(), 3);
    // Deleting is not offered by this list: a clear error, nothing lost.
    EXPECT_THROW(products.remove(), DataError);
    EXPECT_EQ(products.value("FID").toInt(), id);
}

// A value worked out for the open list stays in memory only: no write, no state change, and a
// later post of the row does not count it as the user's change.
TEST_P(DataSetBehaviour, CachedValuesAreNeverWritten) {
    Counter c;
    ds->attach(&c);
    ds->moveTo(1);
    // Changes only the cached row: the state stays Browse, one recordChanged is sent, and the
    // value survives moving away and back.
    ds->setCachedValue(ds->fieldIndex("FNAME"), Value("найдено"));
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->value("FNAME").toText(), "найдено");
    EXPECT_EQ(c.record, 1);
    ds->moveTo(0);
    ds->moveTo(1);
    EXPECT_EQ(ds->value("FNAME").toText(), "найдено");
    // Only the SQL case has a table to check: it still holds the name from the sample rows.
    if (GetParam()) {
        auto& sql = dynamic_cast<SqlMaker&>(*maker);
        db::Statement st(sql.database, "SELECT FNAME FROM T WHERE FID = 2");
        EXPECT_EQ(st.executeScalar().toText(), "Товар 2");
    }
    ds->detach(&c);
}

// Reading one row again takes the database's values for that row only; a row that is gone
// leaves the cache as it was.
TEST(SqlDataSet, CurrentRowIsReadAgainThroughTheRefreshStatement) {
    zentra::testing::TempDir dir;
    db::Database database;
    db::ConnectParams p;
    p.database = dir.file("r.fdb");
    database.create(p);
    db::runSqlScript(database,
                     "CREATE TABLE T (FID INTEGER NOT NULL PRIMARY KEY, FNAME VARCHAR(40));"
                     "INSERT INTO T VALUES (1, 'a'); INSERT INTO T VALUES (2, 'b');");
    database.defaultTransaction().commitRetaining();
    SqlDataSet ds(database);
    ds.setSelectSql("SELECT FID, FNAME FROM T ORDER BY FID");
    ds.open();
    // Without a refresh statement refreshCurrentRow returns false and reads nothing.
    EXPECT_FALSE(ds.refreshCurrentRow());  // no refresh statement
    ds.setRefreshSql("SELECT FID, FNAME FROM T WHERE FID = :FID");
    ds.moveTo(1);
    // Both rows change in the database, but only the current one, row 1, is read again.
    database.executeImmediate("UPDATE T SET FNAME = 'changed' WHERE FID = 2");
    database.executeImmediate("UPDATE T SET FNAME = 'other' WHERE FID = 1");
    EXPECT_TRUE(ds.refreshCurrentRow());
    EXPECT_EQ(ds.value("FNAME").toText(), "changed");
    EXPECT_EQ(ds.valueAt(0, 1).toText(), "a");  // the other rows stay as read
    database.executeImmediate("DELETE FROM T WHERE FID = 2");
    // The row is gone, so false is returned and the cached values stay as last read.
    EXPECT_FALSE(ds.refreshCurrentRow());
    EXPECT_EQ(ds.value("FNAME").toText(), "changed");
}
