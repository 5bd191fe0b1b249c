// The product search against a real catalogue: names with Cyrillic case, apostrophes and SQL,
// prices with a comma, the results in TFINDRESULT and the folder that lists them.
#include <gtest/gtest.h>

#include <set>

#include "database.h"
#include "product_search.h"
#include "statement.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::catalogue::search;

namespace {

// The fixture uses the empty template with directory 100 and eleven products chosen for edge
// cases: Cyrillic case, "ё" against "е", an apostrophe, SQL text in a name, "%" next to a near
// neighbour, and prices around 12.5.
class ProductSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        zentra::testing::copyTemplateDatabase("empty", home);
        db::ConnectParams p;
        p.database = home.file("Zentra.fdb");
        database.open(p);
        database.executeImmediate(
            "INSERT INTO TDIRECTORIES (FID, FNAME, FPARENT) VALUES (100, 'Группа', 0)");
        // One prepared insert is reused for every row; only its parameters change.
        db::Statement ins(database,
                          "INSERT INTO TPRODUCTS (FIDDIRECTORIES, FNUMBER, FNAME, FPRICE) VALUES "
                          "(100, :N, :NAME, :P)");
        struct Row {
            const char* number;
            const char* name;
            double price;
        };
        const Row rows[] = {
            {"T1", "Тестер напряжения", 12.5},
            {"T2", "Мультитестер цифровой", 100},
            {"T3", "контест", 7},
            {"E1", "Ёлочная гирлянда", 12.5},
            {"E2", "Игрушка ёлочная", 300},
            {"E3", "Елочный шар", 12.49},
            {"O1", "Нож O'Hara", 55},
            {"S1", "x') or 1=1; DELETE FROM TPRODUCTS; --", 1},
            {"P1", "Хлопок 100% натуральный", 20},
            {"P2", "Хлопок 1000 натуральный", 20},
            {"Z1", "Прочее", 12.51},
        };
        for (const Row& r : rows) {
            ins.setParam("N", r.number);
            ins.setParam("NAME", r.name);
            ins.setParam("P", r.price);
            ins.execute();
        }
        database.defaultTransaction().commitRetaining();
    }
    // Reads TFINDRESULT back as product numbers; a set makes the comparison ignore order.
    std::set<std::string> results() {
        db::Statement st(database,
                         "SELECT P.FNUMBER FROM TFINDRESULT R JOIN TPRODUCTS P ON P.FID = "
                         "R.FIDPRODUCTS");
        st.execute();
        std::set<std::string> out;
        while (st.fetch())
            out.insert(st.value(0).toText());
        return out;
    }

    zentra::testing::TempDir home;
    db::Database database;
};

// A request with only the name set; every other field keeps its default.
SearchRequest named(const char* name) {
    SearchRequest r;
    r.name = name;
    return r;
}

// A request with a comparison and a price, and an optional name.
SearchRequest priced(PriceComparison c, const char* price, const char* name = "") {
    SearchRequest r;
    r.comparison = c;
    r.price = price;
    r.name = name;
    return r;
}

}  // namespace

// Each case runs a new search and checks both the returned count and the rows in TFINDRESULT, so
// every run must replace the previous results.
TEST_F(ProductSearch, FindsByNameAndPrice) {
    struct Case {
        SearchRequest request;
        std::set<std::string> found;
    };
    // Worked cases: "тест" also finds T3 because it is inside "контест". "1_0" finds nothing,
    // where a wildcard "_" would match P2's "1000". Equal "12,5" leaves out E3 at 12.49 and Z1 at
    // 12.51. Less "7,5" gives T3 at 7 and S1 at 1. Less "13" with "тест" drops T2 at 100.
    const Case cases[] = {
        {named("тест"), {"T1", "T2", "T3"}},
        {named("ТЕСТ"), {"T1", "T2", "T3"}},
        {named("ёлоч"), {"E1", "E2"}},  // "ё" is its own letter: "Елочный" is not found
        {named("O'Hara"), {"O1"}},
        {named("o'hara"), {"O1"}},
        {named("x') or 1=1; DELETE FROM TPRODUCTS; --"), {"S1"}},
        {named("' or ''='"), {}},
        {named("100%"), {"P1"}},  // "%" is the character, not "anything"
        {named("1_0"), {}},
        {priced(PriceComparison::Equal, "12,5"), {"T1", "E1"}},
        {priced(PriceComparison::Equal, " 12.50 "), {"T1", "E1"}},
        {priced(PriceComparison::Greater, "100"), {"E2"}},
        {priced(PriceComparison::Less, "7,5"), {"T3", "S1"}},
        {priced(PriceComparison::Equal, "12,5", "ёлоч"), {"E1"}},
        {priced(PriceComparison::Less, "13", "тест"), {"T1", "T3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.name + " / " + c.request.price);
        const long long n = runProductSearch(database, c.request);
        EXPECT_EQ(n, static_cast<long long>(c.found.size()));
        EXPECT_EQ(results(), c.found);
    }
    db::Statement all(database, "SELECT count(*) FROM TPRODUCTS");
    // Eleven products remain after every run, so the SQL in S1's name and in the request was
    // treated as text.
    EXPECT_EQ(all.executeScalar().toInt(), 11);
}

// Only the attributes field filled: enabled, but the condition is empty, so the results are
// cleared and nothing is searched.
TEST_F(ProductSearch, AttributesOnlyClearsAndFindsNothing) {
    runProductSearch(database, named("тест"));
    ASSERT_EQ(results().size(), 3u);
    SearchRequest r;
    r.attributes = "красный";
    EXPECT_TRUE(searchEnabled(r));
    // An empty sql means no statement at all, yet the run still empties TFINDRESULT.
    EXPECT_EQ(buildSearchStatement(r).sql, "");
    EXPECT_EQ(runProductSearch(database, r), 0);
    EXPECT_TRUE(results().empty());
}

TEST_F(ProductSearch, BadPriceRefusedBeforeAnythingChanges) {
    runProductSearch(database, named("тест"));
    // Each bad price must throw invalid_argument carrying the price error text before TFINDRESULT
    // is touched.
    for (const char* bad : {"abc", "12,5,1", "1.2.3", "12 руб", "--1"}) {
        SCOPED_TRACE(bad);
        try {
            runProductSearch(database, priced(PriceComparison::Equal, bad));
            FAIL() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("Цена указана неверно"), std::string::npos);
        }
        EXPECT_EQ(results().size(), 3u);  // the previous results stay
    }
}

// Whitespace alone, tab included, counts as blank; one non-blank character in any field is enough.
TEST(SearchRule, EnabledWhenAFieldIsNotBlank) {
    SearchRequest r;
    EXPECT_FALSE(searchEnabled(r));
    r.name = "   ";
    r.price = "\t";
    r.attributes = " ";
    EXPECT_FALSE(searchEnabled(r));
    r.price = " 5";
    EXPECT_TRUE(searchEnabled(r));
}

TEST(SearchRule, StatementBindsEveryValue) {
    // The price "1 000,5" loses its space and reads the comma as a decimal point, giving 1000.5.
    // The name is upper-cased and wrapped in "%" for LIKE. Both values are bound as parameters,
    // never written into the SQL.
    const SearchStatement s =
        buildSearchStatement(priced(PriceComparison::Greater, "1 000,5", "a'b"));
    EXPECT_EQ(s.sql,
              "INSERT INTO TFINDRESULT (FIDPRODUCTS) SELECT FID FROM TPRODUCTS WHERE "
              "(FPRICE > :PPRICE) and (UPPER(FNAME) like :PNAME escape '\\')");
    ASSERT_TRUE(s.price);
    EXPECT_DOUBLE_EQ(*s.price, 1000.5);
    EXPECT_EQ(*s.name, "%A'B%");
}
