// The catalogue schema, its procedures and the client's statements against real embedded
// databases made by zentra-mkdb.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "conditions.h"
#include "database.h"
#include "discount.h"
#include "error.h"
#include "statement.h"
#include "statements.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::catalogue;
using db::Statement;
using db::Value;
using text::Date;

namespace {

// Each test chooses the "empty" or "demo" template through openTemplate, which must run before any
// statement uses database. dir is declared before database, so the copied file outlives the
// connection.
class CatalogueDb : public ::testing::Test {
protected:
    void openTemplate(const std::string& kind) {
        db::ConnectParams p;
        p.database = zentra::testing::copyTemplateDatabase(kind, dir);
        database.open(p);
    }

    long long scalar(const std::string& sql) {
        Statement st(database, sql);
        return st.executeScalar().toInt();
    }

    // Goes through the client's own group insert, so the test uses the same parameter names the
    // screens bind. The end date is null, the group is visible with order 0, and the new FID comes
    // from the first fetched row.
    int addGroup(int parent, const std::string& name, int type = 0, Date begin = Date::fromYmd(2020, 1, 1)) {
        Statement st(database, sql::qInsertDir.select);
        st.setParam("pParent", parent);
        st.setParam("pNAME", name);
        st.setParam("pDirType", type);
        st.setParam("pBEGDATE", begin);
        st.setParam("pENDDATE", Value());
        st.setParam("pVISIBLE", 1);
        st.setParam("pORDER", 0);
        st.setParam("pCOMMENTS", "");
        st.execute();
        EXPECT_TRUE(st.fetch());
        return static_cast<int>(st.value(0).toInt());
    }

    // Goes through the client's product insert. By default the product is offered (state 1), in
    // client group 0, not new and without an analogue group. Its create and update dates are
    // today.
    int addProduct(int group, const std::string& code, double price, int clientGroup = 0,
                   int isNew = 0, const std::string& analog = "", int state = 1) {
        Statement st(database, sql::qInsertProduct.select);
        st.setParam("FIDDIRECTORIES", group);
        st.setParam("FNUMBER", code);
        st.setParam("FNAME", "Товар " + code);
        st.setParam("FState", state);
        st.setParam("FPRICE", price);
        st.setParam("FCREATEDATE", Date::today());
        st.setParam("FUPDATEDATE", Date::today());
        st.setParam("FANALOGGROUP", analog);
        st.setParam("FCLIENTGROUPID", clientGroup);
        st.setParam("FCERTIFICATION", "");
        st.setParam("FNEW", isNew);
        st.execute();
        EXPECT_TRUE(st.fetch());
        return static_cast<int>(st.value(0).toInt());
    }

    // Runs the product list select with the given parameters and returns FID -> FPRICE.
    std::map<int, double> products(int pid, const std::string& dirList = "", int type = 0,
                                   double pct = 0, const std::string& extra = "",
                                   const std::string& analog = "") {
        // extra is appended after the select text. Callers pass either nothing or a WHERE clause.
        // DIRLIST carries the group-list condition used when pid is -4.
        Statement st(database, std::string(sql::kProductsSelect) + extra);
        st.setParam("DIRLIST", dirList);
        st.setParam("PIDDIRECTORIES", pid);
        st.setParam("pDiscountType", type);
        st.setParam("pDiscount", pct);
        st.setParam("PANALOGGROUP", analog);
        st.execute();
        std::map<int, double> out;
        while (st.fetch()) out[static_cast<int>(st.value("FID").toInt())] = st.value("FPRICE").toDouble();
        return out;
    }

    zentra::testing::TempDir dir;
    db::Database database;
};

// Joins ids with commas and no spaces: {3, 3, 7} gives "3,3,7", and an empty list gives "".
std::string idsText(std::initializer_list<int> ids) {
    std::string s;
    for (int id : ids) s += (s.empty() ? "" : ",") + std::to_string(id);
    return s;
}

}  // namespace

TEST_F(CatalogueDb, EmptyDatabaseHoldsVersionSettingsAndAttributes) {
    openTemplate("empty");
    Statement st(database, sql::kReadConst);
    // The same prepared statement is re-run with a new parameter for each setting read.
    st.setParam("pid", 7);
    EXPECT_EQ(st.executeScalar().toText(), "1.0");
    st.setParam("pid", 8);
    EXPECT_EQ(st.executeScalar().toText(), "да");
    // The check shows only that the stored text is not empty and does not contain the plain name.
    st.setParam("pid", 11);  // enciphered: stored as Base64, never as the plain name
    const std::string stored = st.executeScalar().toText();
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("Каталог"), std::string::npos);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TCONST"), 35);  // a row for every setting
    // The root group with FID 0 is present even in the empty template, and other groups use it as
    // their parent.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TDIRECTORIES WHERE FID = 0"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TPRODUCTS"), 0);
    EXPECT_GE(scalar("SELECT COUNT(*) FROM TATTRSETUP WHERE FATTRTYPE = 10 AND FLISTVIEW = 1"), 1);
}

// Building a Statement prepares its text, so an unknown table, column or parameter here throws at
// construction.
TEST_F(CatalogueDb, EveryFixedAndNamedStatementPrepares) {
    openTemplate("demo");
    const std::string_view fixed[] = {
        sql::kReadConst, sql::kInsertConst, sql::kWriteConst, sql::kChildGroups, sql::kTreeLevel,
        sql::kNewFolderCount, sql::kListAttributes, sql::kProductsSelect, sql::kProductsModify,
        sql::kProductsDeleteFavorite, sql::kProductsDelete, sql::kFavoriteAdd,
        sql::kFavoriteDelete, sql::kImportFindProduct, sql::kImportSetQuantity,
        sql::kClearFindResult, sql::kNewsClearStatus, sql::kExportAttribute, sql::kUpdateAttribute};
    for (auto text : fixed) {
        EXPECT_NO_THROW(Statement(database, text)) << text;
    }
    const sql::NamedStatement* named[] = {
        &sql::qOrders, &sql::qFolderProducts, &sql::qGetSum, &sql::qClearProducts,
        &sql::qCopyToRecucle, &sql::qAttrProduct, &sql::qDirImg, &sql::qGetActiveBanner,
        &sql::qNewOrder, &sql::qOrder, &sql::qOrderProducts, &sql::qOrderGetSum,
        &sql::qOrderRecip, &sql::qGetOrderRecip, &sql::qAttr, &sql::qGetDir, &sql::qInsertDir,
        &sql::qUpdateDir, &sql::qClearDirVisible, &sql::qClearPrice, &sql::qGetProduct,
        &sql::qInsertProduct, &sql::qUpdateProduct, &sql::qGetProductImage,
        &sql::qUpdateProdImage, &sql::qUpdateProdText, &sql::qClearTOP100, &sql::qSetTOP100,
        &sql::qNews, &sql::qBanners, &sql::qINSTALLED_UPDATE, &sql::qDeleteqINSALLED_UPDATE,
        &sql::qFindINSTALLED_UPDATE, &sql::qUPDATECHECKED, &sql::qSelectNeededUpdates,
        &sql::qInsertINSTALLED_UPDATE};
    for (const auto* n : named) {
        // A named statement can hold up to four texts. Empty ones are skipped because not every
        // statement modifies, inserts or removes.
        for (auto text : {n->select, n->modify, n->insert, n->remove}) {
            if (!text.empty()) {
                EXPECT_NO_THROW(Statement(database, text)) << n->name << ": " << text;
            }
        }
    }
    // The texts built around fixed heads run too.
    EXPECT_NO_THROW(Statement(database, std::string(sql::kGroupProductCount) + groupCountCondition(1, "2,3") +
                                            clientGroupCondition("3,5")));
    // The new-count head leaves a date literal and a bracket open. The appended text supplies the
    // date and closes both before the group condition.
    EXPECT_NO_THROW(Statement(database, std::string(sql::kGroupNewCountHead) + "01.12.2026') " +
                                            groupCountCondition(1, "")));
    // An analogue group containing a quote still gives text that prepares. AnaloguesListAndCount
    // reads the same value back intact.
    EXPECT_NO_THROW(Statement(database, productsRefreshSql(-4, 1, 2.5, "x'y")));
    EXPECT_NO_THROW(Statement(database, "SELECT FID FROM TPRODUCTS WHERE (up(FNAME) like '%ЁЛКА%')"));
}

TEST_F(CatalogueDb, ProductSelectionsByFolder) {
    openTemplate("empty");
    const int a = addGroup(0, "A");
    const int a1 = addGroup(a, "A1");
    const int a11 = addGroup(a1, "A11");
    const int b = addGroup(0, "B");
    const int pa = addProduct(a, "1", 10);
    const int pa1 = addProduct(a1, "2", 20, 0, 1);
    const int pa11 = addProduct(a11, "3", 30);
    const int pb = addProduct(b, "4", 40, 0, 1);

    auto keys = [](const std::map<int, double>& m) {
        std::set<int> s;
        for (const auto& [k, v] : m) s.insert(k);
        return s;
    };
    // Tree: A holds A1, A1 holds A11, and B stands apart. A positive pid lists only that group's
    // own products, not its descendants.
    EXPECT_EQ(keys(products(a)), (std::set<int>{pa}));
    // pid -4 lists by the DIRLIST condition. groupListCondition covers the group and the listed
    // descendants: A, A1 and A11.
    EXPECT_EQ(keys(products(-4, groupListCondition(a, idsText({a1, a11})))),
              (std::set<int>{pa, pa1, pa11}));
    // Lists are read into a temporary table (duplicates allowed); other conditions are used
    // as written.
    EXPECT_EQ(keys(products(-4, " AND FIDDIRECTORIES in (" + idsText({a1, a1, b}) + ")")),
              (std::set<int>{pa1, pb}));
    EXPECT_EQ(keys(products(-4, " AND FIDDIRECTORIES = " + std::to_string(a11))), (std::set<int>{pa11}));
    EXPECT_EQ(keys(products(-4, " AND FIDDIRECTORIES in (" + idsText({a, b}) + ") AND FNEW = 1")),
              (std::set<int>{pb}));
    // The temporary group list is empty again once the selects are done, so no ids carry over to a
    // later call.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TMP_DIRLIST"), 0);
    // pid -3 gives the products flagged new (A1's and B's). pid -1 gives search results, which
    // stay empty until TFINDRESULT is filled.
    EXPECT_EQ(keys(products(-3)), (std::set<int>{pa1, pb}));
    EXPECT_TRUE(products(-1).empty());
    database.executeImmediate("INSERT INTO TFINDRESULT (FIDPRODUCTS)VALUES (" + std::to_string(pb) + ")");
    database.executeImmediate("INSERT INTO TFINDRESULT (FIDPRODUCTS)VALUES (" + std::to_string(pa11) + ")");
    EXPECT_EQ(keys(products(-1)), (std::set<int>{pb, pa11}));
    Statement fav(database, sql::kFavoriteAdd);
    fav.setParam("FIDPRODUCTS", pa1);
    fav.execute();
    // pid -2 gives favourites, here the single product added through kFavoriteAdd.
    EXPECT_EQ(keys(products(-2)), (std::set<int>{pa1}));
    // A WHERE clause appended after the select narrows the procedure's rows. All five parameters
    // must still be bound.
    Statement flag(database, std::string(sql::kProductsSelect) + "WHERE FID = " + std::to_string(pa1));
    flag.setParam("DIRLIST", "");
    flag.setParam("PIDDIRECTORIES", -2);
    flag.setParam("pDiscountType", 0);
    flag.setParam("pDiscount", 0.0);
    flag.setParam("PANALOGGROUP", "");
    flag.execute();
    ASSERT_TRUE(flag.fetch());
    EXPECT_EQ(flag.value("FFAVORITE").toInt(), 1);
    EXPECT_EQ(flag.value("DIRNAME").toText(), "A1");
    // The product list has 31 columns, and the last one, index 30, is ATTR_10.
    EXPECT_EQ(flag.columnCount(), 31);
    EXPECT_EQ(flag.column(30).name, "ATTR_10");
}

TEST_F(CatalogueDb, AnaloguesListAndCount) {
    openTemplate("empty");
    const int g = addGroup(0, "G");
    // The analogue group text contains a quote on purpose. p2 is made unavailable (state 0).
    const int p1 = addProduct(g, "1", 10, 0, 0, "AN'1");
    const int p2 = addProduct(g, "2", 10, 0, 0, "AN'1", 0);
    addProduct(g, "3", 10, 0, 0, "AN'1");
    addProduct(g, "4", 10, 0, 0, "");
    // With the analogue parameter set, all three members of "AN'1" come back, p2 included even
    // though it is not offered.
    EXPECT_EQ(products(g, "", 0, 0, "", "AN'1").size(), 3u);
    Statement st(database, std::string(sql::kProductsSelect) + "WHERE ((FSTATE > 0) OR (FANALOGCOUNT > 0)) ");
    st.setParam("DIRLIST", "");
    st.setParam("PIDDIRECTORIES", g);
    st.setParam("pDiscountType", 0);
    st.setParam("pDiscount", 0.0);
    st.setParam("PANALOGGROUP", "");
    st.execute();
    std::map<int, long long> counts;
    while (st.fetch()) counts[int(st.value("FID").toInt())] = st.value("FANALOGCOUNT").toInt();
    EXPECT_EQ(counts.size(), 4u);  // the unavailable one stays because it has analogues
    // FANALOGCOUNT counts the other members of the product's analogue group: three members give 2
    // each.
    EXPECT_EQ(counts[p1], 2);
    EXPECT_EQ(counts[p2], 2);
    // The refresh statement with the analogue group written in as a literal.
    Statement refresh(database, productsRefreshSql(g, 0, 0, "AN'1"));
    refresh.setParam("FID", p1);
    refresh.execute();
    ASSERT_TRUE(refresh.fetch());
    EXPECT_EQ(refresh.value("FANALOGGROUP").toText(), "AN'1");
}

TEST_F(CatalogueDb, ClientGroupConditionNarrowsCountsAndLists) {
    openTemplate("empty");
    const int g = addGroup(0, "G");
    // Client groups 3, 5, 4 and 0. The condition for "3,5" keeps exactly the first two, in both
    // the count and the list.
    addProduct(g, "1", 1, 3);
    addProduct(g, "2", 1, 5);
    addProduct(g, "3", 1, 4);
    addProduct(g, "4", 1, 0);
    const std::string cond = clientGroupCondition("3,5");
    EXPECT_EQ(scalar(std::string(sql::kGroupProductCount) + groupCountCondition(g, "") + cond), 2);
    EXPECT_EQ(products(g, "", 0, 0, "WHERE (FSTATE > 0) " + cond).size(), 2u);
    EXPECT_EQ(products(g, "", 0, 0, "WHERE (FSTATE > 0) ").size(), 4u);
}

TEST_F(CatalogueDb, GroupsWithThousandsOfDescendantsListAndCount) {
    openTemplate("empty");
    // 7,000 subgroups make a list text of more than 32,000 characters: it must pass as a
    // BLOB all the way through the procedure.
    for (const int children : {2000, 7000}) {
        const int top = addGroup(0, "Top" + std::to_string(children));
        std::string descendants;
        int withProducts = 0;
        // Commits the work so far and keeps the transaction open before the long run of inserts.
        database.defaultTransaction().commitRetaining();
        for (int i = 0; i < children; ++i) {
            const int child = addGroup(top, "C" + std::to_string(i));
            descendants += (i ? "," : "") + std::to_string(child);
            // One product for every 100 subgroups (indices 99, 199, ...): 20 products for 2000
            // subgroups and 70 for 7000.
            if (i % 100 == 99) {
                addProduct(child, "P" + std::to_string(children) + "-" + std::to_string(i), 5);
                ++withProducts;
            }
        }
        const std::string list = groupListCondition(top, descendants);
        if (children > 5000) {
            EXPECT_GT(list.size(), 32000u);
        } else {
            // The plain IN list of 2001 numbers is what the engine refuses...
            EXPECT_THROW(scalar(std::string(sql::kGroupProductCount) + "AND FIDDIRECTORIES in (" +
                                std::to_string(top) + "," + descendants + ")"),
                         db::DbError);
        }
        // ...and the split conditions work for the count and the list.
        EXPECT_EQ(
            scalar(std::string(sql::kGroupProductCount) + groupCountCondition(top, descendants)),
            withProducts);
        EXPECT_EQ(products(-4, list).size(), static_cast<size_t>(withProducts)) << children;
    }
    // After both runs, including the 7000-subgroup list, the temporary group list is empty.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TMP_DIRLIST"), 0);
}

TEST_F(CatalogueDb, AbandonedGroupListLeavesNothingForTheNextCall) {
    openTemplate("empty");
    const int a = addGroup(0, "A");
    const int a1 = addGroup(a, "A1");
    const int b = addGroup(0, "B");
    for (int i = 0; i < 5; ++i)
        addProduct(a1, "A" + std::to_string(i), 1);
    const int pb = addProduct(b, "B1", 2);
    {
        // The caller stops after the first row, as a grid that shows only its first screen.
        Statement st(database, std::string(sql::kProductsSelect));
        st.setParam("DIRLIST", groupListCondition(a, std::to_string(a1)));
        st.setParam("PIDDIRECTORIES", -4);
        st.setParam("pDiscountType", 0);
        st.setParam("pDiscount", 0.0);
        st.setParam("PANALOGGROUP", "");
        st.execute();
        ASSERT_TRUE(st.fetch());
    }
    // A fresh list for B returns only B's product, so none of A's ids left over from the dropped
    // select reach this call.
    EXPECT_EQ(products(-4, groupListCondition(b, "")), (std::map<int, double>{{pb, 2.0}}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TMP_DIRLIST"), 0);
}

TEST_F(CatalogueDb, DiscountRuleMatchesTheClientCopy) {
    openTemplate("empty");
    const int plain = addGroup(0, "Plain");
    const int offer = addGroup(0, "Offer", 1);
    // A second group of type 1 holds the same prices, so every price is checked both in a special
    // offer and outside one.
    const double prices[] = {0.01, 0.05, 0.15, 1.99, 10.05, 19.99, 123.45, 999.99, 12345.67, 100};
    std::map<int, std::pair<double, int>> byId;
    int n = 0;
    for (double p : prices) {
        // n is advanced twice per price, so codes run p1, o2, p3, o4 and so on, never repeating.
        // byId keeps each product's list price and group type.
        byId[addProduct(plain, "p" + std::to_string(++n), p)] = {p, 0};
        byId[addProduct(offer, "o" + std::to_string(++n), p)] = {p, 1};
    }
    // Each discount type is crossed with each percentage. The server's price for every product
    // must equal the client's applyDiscount.
    for (int type : {0, 1, 2, 5}) {
        for (double pct : {0.0, 3.0, 7.5, 10.0, 12.5, 33.3, 50.0}) {
            const auto got = products(-4, " AND FIDDIRECTORIES in (" + std::to_string(plain) + "," +
                                              std::to_string(offer) + ")",
                                      type, pct);
            ASSERT_EQ(got.size(), byId.size());
            for (const auto& [id, price] : got) {
                const auto [list, dirType] = byId[id];
                EXPECT_DOUBLE_EQ(price, applyDiscount(list, dirType, type, pct))
                    << "list " << list << " type " << type << " pct " << pct << " group " << dirType;
                // Special-offer products, and any product under type 0, keep their list price
                // whatever the percentage.
                if (dirType == 1 || type == 0) {
                    EXPECT_DOUBLE_EQ(price, list);
                }
            }
        }
    }
}

TEST_F(CatalogueDb, BasketSumsEmptyingAndOrders) {
    openTemplate("empty");
    const int g = addGroup(0, "G");
    const int offer = addGroup(0, "Offer", 1);
    const int p1 = addProduct(g, "1", 100);
    const int p2 = addProduct(offer, "2", 50);
    addProduct(g, "3", 7);

    Statement sum(database, sql::qGetSum.select);
    sum.execute();
    ASSERT_TRUE(sum.fetch());
    // The sum row still comes back for an empty basket, but with null values rather than zeros.
    EXPECT_TRUE(sum.value("QTY").isNull());  // empty basket: null sums

    // Put two products into the basket through the list's modify statement, priced at 10 %.
    Statement modify(database, sql::kProductsModify);
    modify.setParam("FID", p1);
    modify.setParam("FQTY", 3.0);
    // With type 1 at 10 %, 100 becomes 90, so p1 adds 270 and p2 adds 100: 5 items and 370 in all.
    modify.setParam("FAMOUNT", 3 * applyDiscount(100, 0, 1, 10));
    modify.execute();
    modify.setParam("FID", p2);
    modify.setParam("FQTY", 2.0);
    modify.setParam("FAMOUNT", 2 * 50.0);
    modify.execute();
    sum.execute();
    ASSERT_TRUE(sum.fetch());
    EXPECT_DOUBLE_EQ(sum.value("QTY").toDouble(), 5);
    EXPECT_DOUBLE_EQ(sum.value("AMOUNT").toDouble(), 370);

    Statement basket(database, sql::qFolderProducts.select);
    basket.setParam("PDISCOUNT_TYPE", 1);
    basket.setParam("PDISCOUNT", 10.0);
    basket.execute();
    std::map<int, double> basketPrices;
    while (basket.fetch()) basketPrices[int(basket.value("FID").toInt())] = basket.value("FPRICE").toDouble();
    // Under the same discount the basket shows p1 at 90, while p2 in the offer group stays at 50.
    // The third product is not in the basket.
    EXPECT_EQ(basketPrices, (std::map<int, double>{{p1, 90}, {p2, 50}}));

    // The new order is made from the current basket. The first column is its id, and a non-empty
    // order number is generated.
    Statement newOrder(database, sql::qNewOrder.select);
    newOrder.setParam("pOrderDate", Date::fromYmd(2026, 12, 11));
    newOrder.setParam("pTitle", "Заказ на поставку продукции");
    newOrder.setParam("PCLIENTID", "K-17");
    newOrder.setParam("PDISCOUNT_TYPE", 1);
    newOrder.setParam("PDISCOUNT", 10.0);
    newOrder.execute();
    ASSERT_TRUE(newOrder.fetch());
    const long long order = newOrder.value(0).toInt();
    const std::string number = newOrder.value("FNUMBER").toText();
    EXPECT_FALSE(number.empty());

    Statement head(database, sql::qOrder.select);
    head.setParam("pID", order);
    head.execute();
    ASSERT_TRUE(head.fetch());
    EXPECT_EQ(head.value("FSATUS").toInt(), 0);
    EXPECT_DOUBLE_EQ(head.value("FQTY").toDouble(), 5);
    EXPECT_DOUBLE_EQ(head.value("FAMOUNT").toDouble(), 370);
    EXPECT_EQ(head.value("FCREATEDATE").toDate(), Date::fromYmd(2026, 12, 11));
    EXPECT_EQ(scalar("SELECT FCLIENTID FROM TORDERS WHERE FID = " + std::to_string(order)), 0);  // text, not a number
    Statement lines(database, sql::qOrderProducts.select);
    lines.setParam("pIDORDER", order);
    lines.execute();
    int lineCount = 0;
    while (lines.fetch()) {
        ++lineCount;
        // The line from the offer group is marked special and keeps 50. The other line carries the
        // discounted 90 and its group's name.
        const bool special = lines.value("FIDPRODUCTS").toInt() == p2;
        EXPECT_EQ(lines.value("FISSPEC").toInt(), special ? 1 : 0);
        EXPECT_DOUBLE_EQ(lines.value("FPRICE").toDouble(), special ? 50 : 90);
        EXPECT_EQ(lines.value("FDIRNAME").toText(), special ? "Offer" : "G");
    }
    EXPECT_EQ(lineCount, 2);
    Statement orderSum(database, sql::qOrderGetSum.select);
    orderSum.setParam("pIDORDER", order);
    orderSum.execute();
    ASSERT_TRUE(orderSum.fetch());
    EXPECT_DOUBLE_EQ(orderSum.value("AMOUNT").toDouble(), 370);

    // The caller empties the basket; the sums then read as nothing.
    Statement clear(database, sql::qClearProducts.select);
    // Clearing the basket resets every quantity and amount to zero, so the sums read null again.
    clear.execute();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FQTY <> 0 OR FAMOUNT <> 0"), 0);
    sum.execute();
    ASSERT_TRUE(sum.fetch());
    EXPECT_TRUE(sum.value("AMOUNT").isNull());

    // Copying the order back prices it under today's discount; quantities add up.
    Statement copy(database, sql::qCopyToRecucle.select);
    copy.setParam("IDORDER", order);
    copy.setParam("pDiscountType", 2);
    copy.setParam("pDiscount", 10.0);
    // The copy runs twice into the empty basket, so quantities double. Under type 2 at 10 % p1 is
    // priced at 110, giving 6 × 110, and the offer product stays at 50, giving 4 × 50.
    copy.execute();
    copy.execute();
    EXPECT_EQ(scalar("SELECT FQTY FROM TPRODUCTS WHERE FID = " + std::to_string(p1)), 6);
    Statement amount(database, "SELECT FAMOUNT FROM TPRODUCTS WHERE FID = :ID");
    amount.setParam("ID", p1);
    EXPECT_DOUBLE_EQ(amount.executeScalar().toDouble(), 6 * 110.0);
    amount.setParam("ID", p2);
    EXPECT_DOUBLE_EQ(amount.executeScalar().toDouble(), 4 * 50.0);

    // Deleting the order through the order list takes its lines with it.
    Statement del(database, sql::qOrders.remove);
    del.setParam("FID", order);
    del.execute();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TORDERPRODUCTS"), 0);
}

TEST_F(CatalogueDb, ClearPriceKeepsProductRows) {
    openTemplate("demo");
    const long long before = scalar("SELECT COUNT(*) FROM TPRODUCTS");
    const long long favourites = scalar("SELECT COUNT(*) FROM TFAVORITEPRODUCT");
    // The demo must hold favourites, so the check that clearing keeps them is not vacuous.
    ASSERT_GT(favourites, 0);
    Statement(database, sql::qClearDirVisible.select).execute();
    // Clearing hides every group and withdraws every product (state 0) but deletes no product or
    // favourite row.
    Statement(database, sql::qClearPrice.select).execute();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TPRODUCTS"), before);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TFAVORITEPRODUCT"), favourites);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FSTATE > 0"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TDIRECTORIES WHERE FVISIBLE = 1"), 0);
}

TEST_F(CatalogueDb, DemoCatalogueHasWhatTheScreensNeed) {
    openTemplate("demo");
    EXPECT_GE(scalar("SELECT COUNT(*) FROM TPRODUCTS"), 2000);
    // The list procedure is called directly: -3 must give at least one new product and -2 at least
    // one favourite.
    EXPECT_GE(scalar("SELECT COUNT(*) FROM GET_DIR_PRODUCTS('',-3,0,0,'')"), 1);
    EXPECT_GE(scalar("SELECT COUNT(*) FROM GET_DIR_PRODUCTS('',-2,0,0,'')"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TDIRECTORIES WHERE FDIRTYPE = 1"), 1);
    EXPECT_GE(scalar("SELECT COUNT(*) FROM TDIRECTORIES WHERE FBEGDATE > CURRENT_DATE"), 1);
    EXPECT_GE(scalar("SELECT COUNT(*) FROM TPRODUCTS P WHERE FANALOGGROUP <> '' AND EXISTS "
                     "(SELECT 1 FROM TPRODUCTS Q WHERE Q.FANALOGGROUP = P.FANALOGGROUP AND Q.FID <> P.FID)"),
              100);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TORDERRECIP"), 2);
    // Each ordinary group holds its own kind of product ("Дрели ударные": "Дрель ударная ..."):
    // product and group names begin alike. The special offer and the future tool collection
    // gather kinds on purpose.
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM TPRODUCTS P JOIN TDIRECTORIES D ON D.FID = P.FIDDIRECTORIES "
               "WHERE D.FDIRTYPE = 0 AND D.FNAME <> 'Новая коллекция: инструмент' AND "
               "SUBSTRING(P.FNAME FROM 1 FOR 3) <> SUBSTRING(D.FNAME FROM 1 FOR 3)"),
        0);
    EXPECT_GE(scalar("SELECT COUNT(DISTINCT FIDDIRECTORIES) FROM TPRODUCTS"), 50);
    // The FTP recipient can be sent to: server, user and password are there (what they
    // decipher to is checked with the cipher, in the client's tests).
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TORDERRECIP WHERE F_RECIPMODE = 1 AND "
                     "F_FTP <> '' AND F_FTP_USER <> '' AND F_FTP_PASS <> ''"),
              1);
    EXPECT_GE(scalar("SELECT COUNT(*) FROM TNEWS"), 3);
    // Three levels: a group whose parent's parent is a top-level group.
    EXPECT_GE(scalar("SELECT COUNT(*) FROM TDIRECTORIES C JOIN TDIRECTORIES B ON B.FID = C.FPARENT "
                     "JOIN TDIRECTORIES A ON A.FID = B.FPARENT WHERE A.FPARENT = 0 AND A.FID <> 0"),
              50);
    // The tree level statement hides the future-dated group and shows the special offer.
    Statement level(database, sql::kTreeLevel);
    level.setParam("FPARENT", 0);
    level.setParam("pBEGDATE", Date::today());
    level.setParam("pENDDATE", Date::today());
    level.execute();
    std::set<std::string> names;
    while (level.fetch()) names.insert(level.value("FNAME").toText());
    EXPECT_TRUE(names.count("Спецпредложение"));
    EXPECT_FALSE(names.count("Новая коллекция"));
    // Attribute columns of the list are filled.
    EXPECT_GE(scalar("SELECT COUNT(*) FROM GET_DIR_PRODUCTS('',-3,0,0,'') WHERE ATTR_1 IS NOT NULL"), 1);
    // The banner rotation moves on to another banner on the next call.
    Statement banner(database, sql::qGetActiveBanner.select);
    banner.execute();
    ASSERT_TRUE(banner.fetch());
    const std::string first = banner.value("FNAME").toText();
    // The cursor is closed before the second execute. Each call moves the rotation on, so the two
    // names differ.
    banner.close();
    banner.execute();
    ASSERT_TRUE(banner.fetch());
    EXPECT_NE(banner.value("FNAME").toText(), first);
}

TEST_F(CatalogueDb, AttributesOfAProduct) {
    openTemplate("empty");
    const int g = addGroup(0, "G");
    const int p = addProduct(g, "1", 10);
    Statement upd(database, sql::kUpdateAttribute);
    upd.setParam("PFIDPRODUCTS", p);
    // Writing attribute 2 a second time replaces the value instead of adding a row.
    upd.setParam("PFIDATTRSETUP", 2);
    upd.setParam("PFVALUE", "Зубр");
    upd.execute();
    upd.setParam("PFVALUE", "Энкор");  // replaces
    upd.execute();
    Statement attrs(database, sql::qAttrProduct.select);
    attrs.setParam("PFIDPRODUCTS", p);
    // The number and price parameters are passed as text.
    attrs.setParam("PFNUMBER", "1");
    attrs.setParam("PFPRICE", "10");
    attrs.execute();
    std::map<long long, std::pair<std::string, long long>> rows;
    while (attrs.fetch()) {
        rows[attrs.value("FIDATTRSETUP").toInt()] = {attrs.value("FVALUE").toText(),
                                                     attrs.value("FFOUNDVALUE").toInt()};
    }
    // A set attribute comes back with its value and FFOUNDVALUE 1. Attribute 6 is listed with
    // FFOUNDVALUE 0, and attribute 3 is not listed at all.
    EXPECT_EQ(rows[2], (std::pair<std::string, long long>{"Энкор", 1}));
    ASSERT_TRUE(rows.count(6));  // shown even when empty
    EXPECT_EQ(rows[6].second, 0);
    EXPECT_FALSE(rows.count(3));
    Statement exportAttr(database, sql::kExportAttribute);
    exportAttr.setParam("PFIDPRODUCTS", p);
    // The export finds the attribute by name and returns the product's stored value, "Энкор".
    exportAttr.setParam("PNAME", "Производитель");
    exportAttr.execute();
    ASSERT_TRUE(exportAttr.fetch());
    EXPECT_EQ(exportAttr.value("FVALUE").toText(), "Энкор");
}
