// The window's data sets on a real demo catalogue: discounted product lists, quantities that
// set amounts and commit, the totals line, clearing the basket, favourites and order deletes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "browser_data.h"
#include "database.h"
#include "directory_tree.h"
#include "sql_dataset.h"
#include "statement.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::catalogue;

namespace {

// Each test copies the demo catalogue. The fixture and BrowserData share one started transaction,
// so helper queries see the data sets' uncommitted work. The tree is built with default options.
class BrowserDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db::ConnectParams p;
        p.database = zentra::testing::copyTemplateDatabase("demo", dir);
        database.open(p);
        tr = std::make_unique<db::Transaction>(database);
        tr->start();
        TreeOptions o;
        tree = buildDirectoryTree(database, o);
    }
    // Runs in the shared transaction and returns the first column of the first row.
    long long scalar(const std::string& sql) {
        db::Statement st(database, sql, tr.get());
        return st.executeScalar().toInt();
    }
    double scalarD(const std::string& sql) {
        db::Statement st(database, sql, tr.get());
        return st.executeScalar().toDouble();
    }

    zentra::testing::TempDir dir;
    db::Database database;
    std::unique_ptr<db::Transaction> tr;
    DirectoryTree tree;
};

}  // namespace

TEST_F(BrowserDataTest, GroupListIsDiscountedAndQuantitiesSetAmounts) {
    // The profile is discount type 1, 10 %, no client-group limit, analogues not shown.
    BrowserData data(database, *tr, {1, 10, "", false});
    const int drills = tree.findByPath("Электроинструмент/Дрели");
    ASSERT_GE(drills, 0);
    data.openProducts(tree.data(drills));
    auto& ds = data.qProducts();
    ASSERT_GT(ds.recordCount(), 0);
    const long long fid = ds.value("FID").toInt();
    const double base = scalarD("SELECT FPRICE FROM TPRODUCTS WHERE FID = " + std::to_string(fid));
    // The tolerance covers rounding the discounted price to cents.
    EXPECT_NEAR(ds.value("FPRICE").toDouble(), base * 0.9, 0.006);
    // Every product of the group and its subgroups that is offered.
    EXPECT_EQ(
        ds.recordCount(),
        scalar("SELECT count(*) FROM TPRODUCTS WHERE FSTATE > 0 AND FIDDIRECTORIES IN (" +
               std::to_string(tree.data(drills).id) + "," + tree.data(drills).descendants + ")"));

    // Typing 3 and posting makes FAMOUNT equal to 3 × the shown price rounded to cents; a price of
    // 90 gives 270.
    ds.edit();
    ds.setEditText(ds.fieldIndex("FQTY"), "3");
    ds.post();
    const double price = ds.value("FPRICE").toDouble();
    EXPECT_DOUBLE_EQ(scalarD("SELECT FAMOUNT FROM TPRODUCTS WHERE FID = " + std::to_string(fid)),
                     std::round(3 * price * 100) / 100);
    // A second connection sees it: the post was committed.
    db::Database other;
    db::ConnectParams p;
    p.database = database.params().database;
    other.open(p);
    db::Statement st(other, "SELECT FQTY FROM TPRODUCTS WHERE FID = " + std::to_string(fid));
    EXPECT_EQ(st.executeScalar().toDouble(), 3);

    // Both texts are built with the same discount and currency, so the check compares only the
    // sums against the table's baskets.
    const auto sums = data.basketSums();
    ASSERT_TRUE(sums);
    EXPECT_EQ(
        basketTotalsText(sums, 10, 0),
        basketTotalsText(BasketSums{scalarD("SELECT SUM(FQTY) FROM TPRODUCTS WHERE FQTY > 0"),
                                    scalarD("SELECT SUM(FAMOUNT) FROM TPRODUCTS WHERE FQTY > 0")},
                         10, 0));
    // An emptied quantity posts as 0.
    ds.edit();
    ds.setValue("FQTY", db::Value());
    ds.post();
    EXPECT_EQ(scalarD("SELECT FQTY FROM TPRODUCTS WHERE FID = " + std::to_string(fid)), 0);

    // An empty basket gives no sums, and the totals line then shows zeros.
    data.clearBasket();
    EXPECT_FALSE(data.basketSums());
    EXPECT_EQ(basketTotalsText(data.basketSums(), 10, 0), "Кол-во: 0,00 шт.    Сумма: 0,00 у.е.");
}

// Deleting from the new-products list must throw and leave TPRODUCTS unchanged. Deleting from the
// favourites list removes one favourite mark but no product.
TEST_F(BrowserDataTest, OnlyFavouritesDeleteAndOnlyTheirMark) {
    BrowserData data(database, *tr, {});
    const long long products = scalar("SELECT count(*) FROM TPRODUCTS");
    data.openProducts(tree.data(tree.findById(folder::kNew)));
    ASSERT_FALSE(data.qProducts().isEmpty());
    EXPECT_THROW(data.qProducts().remove(), std::exception);
    EXPECT_EQ(scalar("SELECT count(*) FROM TPRODUCTS"), products);

    const long long marks = scalar("SELECT count(*) FROM TFAVORITEPRODUCT");
    ASSERT_GT(marks, 0);
    data.openProducts(tree.data(tree.findById(folder::kFavorites)));
    ASSERT_FALSE(data.qProducts().isEmpty());
    data.qProducts().remove();
    EXPECT_EQ(scalar("SELECT count(*) FROM TFAVORITEPRODUCT"), marks - 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM TPRODUCTS"), products);
}

TEST_F(BrowserDataTest, SearchResultsListExactlyTheFoundProductsWithTheirGroups) {
    // The search folder lists whatever TFINDRESULT holds, so the test fills it with the three
    // highest-FID offered products.
    database.executeImmediate("DELETE FROM TFINDRESULT", tr.get());
    database.executeImmediate(
        "INSERT INTO TFINDRESULT (FIDPRODUCTS) SELECT FIRST 3 FID FROM TPRODUCTS "
        "WHERE FSTATE > 0 ORDER BY FID DESC",
        tr.get());
    BrowserData data(database, *tr, {});
    data.openProducts(tree.data(tree.findById(folder::kSearch)));
    auto& ds = data.qProducts();
    std::set<long long> listed;
    for (ds.first(); !ds.eof(); ds.next()) {
        listed.insert(ds.value("FID").toInt());
        // Each found product comes with its group name.
        EXPECT_FALSE(ds.value("DIRNAME").toText().empty());
    }
    std::set<long long> found;
    db::Statement st(database, "SELECT FIDPRODUCTS FROM TFINDRESULT", tr.get());
    st.execute();
    while (st.fetch())
        found.insert(st.value(0).toInt());
    EXPECT_EQ(listed, found);
    EXPECT_EQ(found.size(), 3u);
}

// TORDERS's status column is FSATUS. Status 1 blocks both delete paths, and the row stays. After
// setting it to 0 and reopening, the same order deletes.
TEST_F(BrowserDataTest, SentOrdersAreNeverDeleted) {
    BrowserData data(database, *tr, {});
    database.executeImmediate("DELETE FROM TORDERS", tr.get());
    database.executeImmediate(
        "INSERT INTO TORDERS (FNUMBER, FSATUS, FCREATEDATE) VALUES ('1', 1, CURRENT_DATE)",
        tr.get());
    data.openOrders();
    EXPECT_FALSE(data.deleteCurrentOrder());
    EXPECT_THROW(data.qOrders().remove(), std::exception);
    EXPECT_EQ(scalar("SELECT count(*) FROM TORDERS"), 1);
    database.executeImmediate("UPDATE TORDERS SET FSATUS = 0", tr.get());
    data.openOrders();
    EXPECT_TRUE(data.deleteCurrentOrder());
    EXPECT_EQ(scalar("SELECT count(*) FROM TORDERS"), 0);
}
