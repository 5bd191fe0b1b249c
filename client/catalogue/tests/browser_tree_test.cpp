// The group tree built from one read and grouped counts against the per-node statements, on a
// demo catalogue with hidden, future and empty subgroups and client-group filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "conditions.h"
#include "database.h"
#include "directory_tree.h"
#include "statement.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::catalogue;
using text::Date;

namespace {

// Each test runs on its own copy of the demo template, made in the temporary directory, so the
// groups and products it inserts never reach another test. dir is declared before database, so it
// is built first and destroyed last, and the copied file outlives the open connection.
class BrowserTree : public ::testing::Test {
  protected:
    void SetUp() override {
        db::ConnectParams p;
        p.database = zentra::testing::copyTemplateDatabase("demo", dir);
        database.open(p);
    }

    // Returns the first column of the first row as an integer, for COUNT queries and single-value
    // reads.
    long long scalar(const std::string& sql) {
        db::Statement st(database, sql);
        return st.executeScalar().toInt();
    }
    // Inserts a plain group (FDIRTYPE 0). The RETURNING clause hands back the new FID, which is
    // read only after execute and then fetch. A begin date ahead of today makes a future group,
    // and visible 0 makes a hidden one.
    long long addGroup(long long parent, const std::string& name, int visible, Date begin,
                       int order = 0) {
        db::Statement st(database,
                         "INSERT INTO TDIRECTORIES (FPARENT, FNAME, FDIRTYPE, FBEGDATE, FVISIBLE, "
                         "FORDER) VALUES (:P, :N, 0, :B, :V, :O) RETURNING FID");
        st.setParam("P", parent);
        st.setParam("N", name);
        st.setParam("B", begin);
        st.setParam("V", visible);
        st.setParam("O", order);
        st.execute();
        st.fetch();
        return st.value(0).toInt();
    }
    // Each product gets a distinct number built from group, index and state; for group 12, index 0
    // and state 1 that is "T-12-0-1". The same text also fills FNAME because :N is bound once and
    // used twice. Putting the state in keeps two batches for one group, such as the offered and
    // not-offered products of "Видимая", from repeating a number. The price is fixed at 10.
    void addProducts(long long group, int count, int state, Date created, int clientGroup = 0) {
        for (int i = 0; i < count; ++i) {
            db::Statement st(
                database,
                "INSERT INTO TPRODUCTS (FIDDIRECTORIES, FNUMBER, FNAME, FSTATE, FPRICE, "
                "FCREATEDATE, FCLIENTGROUPID) VALUES (:G, :N, :N, :S, 10, :C, :CG)");
            st.setParam("G", group);
            st.setParam("N", "T-" + std::to_string(group) + "-" + std::to_string(i) + "-" +
                                 std::to_string(state));
            st.setParam("S", state);
            st.setParam("C", created);
            st.setParam("CG", clientGroup);
            st.execute();
        }
    }

    // Node by node: names, depths, descendants (as sets: the walk order is the engine's) and
    // both counts.
    static void expectSameTree(const DirectoryTree& fast, const DirectoryTree& slow) {
        // The sizes are checked fatally first, so the index loop below never reads past either
        // tree.
        ASSERT_EQ(fast.nodes().size(), slow.nodes().size());
        for (size_t i = 0; i < fast.nodes().size(); ++i) {
            const auto& a = fast.nodes()[i];
            const auto& b = slow.nodes()[i];
            // Names the node in every failure report from this iteration.
            SCOPED_TRACE(b.data.name);
            EXPECT_EQ(a.data.id, b.data.id);
            EXPECT_EQ(a.depth, b.depth);
            EXPECT_EQ(a.data.productCount, b.data.productCount);
            EXPECT_EQ(a.data.newCount, b.data.newCount);
            // Turning the lists into sets also merges duplicate ids, so only membership is
            // compared.
            const auto ids = [](const std::string& s) {
                auto v = parseIdList(s);
                return std::set<long long>(v.begin(), v.end());
            };
            EXPECT_EQ(ids(a.data.descendants), ids(b.data.descendants));
            EXPECT_EQ(a.data.begDate, b.data.begDate);
            EXPECT_EQ(a.data.comments, b.data.comments);
        }
    }

    zentra::testing::TempDir dir;
    db::Database database;
};

}  // namespace

TEST_F(BrowserTree, MatchesThePerNodeStatementsWithHiddenFutureAndClientGroups) {
    const Date today = Date::today();
    // Every group except the future one begins in 2020, well before today, so begin dates hide
    // only "Будущая".
    const long long top = addGroup(0, "Проверка", 1, Date::fromYmd(2020, 1, 1), 99);
    const long long onlyHidden = addGroup(top, "Только скрытые", 1, Date::fromYmd(2020, 1, 1), 1);
    const long long hidden = addGroup(onlyHidden, "Скрытая", 0, Date::fromYmd(2020, 1, 1));
    const long long mixed = addGroup(top, "Смешанная", 1, Date::fromYmd(2020, 1, 1), 2);
    const long long shown = addGroup(mixed, "Видимая", 1, Date::fromYmd(2020, 1, 1));
    const long long future = addGroup(mixed, "Будущая", 1, today.addDays(5));
    // Worked counts: "Только скрытые" owns 2 products from yesterday with client group 0, and its
    // only child is hidden. "Смешанная" reaches 4 offered products in client group 1 and 2 not
    // offered (both 2 days old) through "Видимая", and 5 in client group 3, 100 days old, through
    // "Будущая".
    addProducts(onlyHidden, 2, 1, today.addDays(-1));
    addProducts(hidden, 3, 1, today.addDays(-40), 2);
    addProducts(shown, 4, 1, today.addDays(-2), 1);
    addProducts(shown, 2, 0, today.addDays(-2));  // not offered: new, but not counted
    addProducts(future, 5, 1, today.addDays(-100), 3);

    // Four runs: new-product highlighting off and on, each with no client-group filter and with
    // "1,2".
    for (bool highlight : {false, true}) {
        for (const char* groups : {"", "1,2"}) {
            SCOPED_TRACE(std::string(highlight ? "highlight" : "plain") + " groups=" + groups);
            TreeOptions o;
            o.today = today;
            o.highlightNew = highlight;
            o.daysNew = 30;
            o.clientGroups = groups;
            // The tree built from one read is checked against the slower per-node loader under the
            // same options.
            const DirectoryTree fast = buildDirectoryTree(database, o);
            expectSameTree(fast, loadDirectoryTreePerNode(database, o));

            // A group whose subgroups are all hidden counts its own products ("=" condition).
            const auto& a = fast.data(fast.findById(onlyHidden));
            EXPECT_TRUE(a.descendants.empty());
            // With no filter the group counts its 2 own products. With "1,2" those products
            // (client group 0) drop out, and the hidden child's products in client group 2 are
            // never counted, so the result is 0.
            EXPECT_EQ(a.productCount, std::string(groups).empty() ? 2 : 0);
            // A group with a visible subgroup counts every descendant, hidden or in the future.
            const auto& m = fast.data(fast.findById(mixed));
            // With no filter: 4 offered in "Видимая" plus 5 in "Будущая" make 9, and the 2
            // not-offered products are left out. With "1,2" only the 4 in client group 1 remain.
            EXPECT_EQ(m.productCount, std::string(groups).empty() ? 9 : 4);
            // New means created within 30 days. The 4 offered and 2 not-offered products in
            // "Видимая" make 6, and "Будущая"'s 100-day-old products are not new. With "1,2" the 2
            // in client group 0 drop out, leaving 4. With highlighting off the count stays 0.
            EXPECT_EQ(m.newCount, highlight ? (std::string(groups).empty() ? 6 : 4) : 0);
            // The hidden group and the future-dated group get no node; findById returns -1 for a
            // missing id.
            EXPECT_EQ(fast.findById(hidden), -1);
            EXPECT_EQ(fast.findById(future), -1);
        }
    }
}

TEST_F(BrowserTree, SpecialFoldersFrameTheGroupsAndPathsFindNodes) {
    TreeOptions o;
    o.highlightNew = true;
    o.daysNew = 30;
    const DirectoryTree t = buildDirectoryTree(database, o);
    const auto& top = t.topLevel();
    // At least five top-level nodes: "Новинки" first, the three special folders last, and at least
    // one ordinary group between them.
    ASSERT_GE(top.size(), 5u);
    EXPECT_EQ(t.data(top.front()).name, "Новинки");
    // The new-products folder counts offered products flagged FNEW, regardless of their dates.
    EXPECT_EQ(t.data(top.front()).productCount,
              scalar("SELECT count(FID) FROM TPRODUCTS WHERE FNEW = 1 AND FSTATE > 0"));
    EXPECT_EQ(t.data(top[top.size() - 3]).name, "Новости");
    EXPECT_EQ(t.data(top[top.size() - 2]).name, "Избранное");
    EXPECT_EQ(t.data(top.back()).name, "Результаты поиска");
    // The count text of the new folder is its plain number. The search-results folder shows no
    // count, and the new folder shows no separate new count.
    EXPECT_EQ(directoryCountText(t.data(top.front())),
              std::to_string(t.data(top.front()).productCount));
    EXPECT_EQ(directoryCountText(t.data(top.back())), "");
    EXPECT_EQ(directoryNewCountText(t.data(top.front())), "");
    // Tree order: every node's parent comes before it.
    for (size_t i = 0; i < t.nodes().size(); ++i)
        EXPECT_LT(t.nodes()[i].parent, static_cast<int>(i));
    // A path is group names from the top level joined by "/". An unknown last step gives -1.
    const int drills = t.findByPath("Электроинструмент/Дрели");
    ASSERT_GE(drills, 0);
    EXPECT_EQ(t.data(drills).name, "Дрели");
    EXPECT_EQ(t.findByPath("Электроинструмент/Нет такой"), -1);
    // The future group is not loaded; the special offer carries its hint.
    EXPECT_EQ(t.findByPath("Новая коллекция"), -1);
    const int offer = t.findByPath("Спецпредложение");
    ASSERT_GE(offer, 0);
    // The hint puts the group's end date on a second line, after CR LF.
    EXPECT_EQ(directoryHint(t.data(offer)),
              "Специальное предложение!\r\n(действует до " + t.data(offer).endDate + ")");
    EXPECT_EQ(directoryIcon(t.data(offer).dirType), 3);
}

// The filter text is not a plain list of numbers, so building the tree throws invalid_argument and
// returns no tree at all.
TEST_F(BrowserTree, ABadClientGroupFilterFailsWholeWithoutTouchingSql) {
    TreeOptions o;
    o.clientGroups = "1) OR (1=1";
    EXPECT_THROW(buildDirectoryTree(database, o), std::invalid_argument);
}
