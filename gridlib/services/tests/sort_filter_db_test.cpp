// Sort, filter and sums on the client's product list over a real catalogue database: hostile
// values are bound and match only themselves, the filter comes off again, a failed rewrite
// leaves both switches off with the host's own text open.
#include <gtest/gtest.h>

#include "database.h"
#include "sort_filter.h"
#include "sql_dataset.h"
#include "statement.h"
#include "statements.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::grid;

namespace {

// Collects what the sort and filter functions would show the user, so tests assert on the texts.
class RecordingUi : public ServiceUi {
  public:
    void ShowError(const std::string& t) override { errors.push_back(t); }
    void ShowProgress(const std::string& m) override { progress.push_back(m); }
    std::vector<std::string> errors, progress;
};

// Three names built to break SQL pasted as text; the last would widen an unbound equality to every
// row.
const char* const kHostile[] = {"O'Brien", "'; DROP TABLE TPRODUCTS; --", "x' OR 1=1 OR FNAME='"};

// Fixture: the free sort, filter and sum functions run on a SortFilterState directly over the
// catalogue product select, with no grid.
class SortFilterDb : public ::testing::Test {
  protected:
    void SetUp() override {
        db::ConnectParams p;
        p.database = zentra::testing::copyTemplateDatabase("demo", dir_);
        database_.open(p);
        // Each is inserted with number 'T-1' and price 12.5 through a bound parameter.
        for (const char* name : kHostile) {
            db::Statement ins(database_,
                              "INSERT INTO TPRODUCTS (FIDDIRECTORIES, FNUMBER, FNAME, FPRICE) "
                              "SELECT FIRST 1 FIDDIRECTORIES, 'T-1', :N, 12.5 FROM TPRODUCTS");
            ins.setParam("N", std::string(name));
            ins.execute();
        }
        database_.defaultTransaction().commitRetaining();
        ds_ = std::make_unique<data::SqlDataSet>(database_);
        host_ = std::make_unique<SqlDataSetHost>(database_, *ds_);
        ds_->setSelectSql(std::string(catalogue::sql::kProductsSelect));
        // The host's parameters are set before open, so the product select runs with them.
        host_->setParam("DIRLIST", "");
        host_->setParam("PIDDIRECTORIES", -4);
        host_->setParam("pDiscountType", 0);
        host_->setParam("pDiscount", 0.0);
        host_->setParam("PANALOGGROUP", "");
        ds_->open();
        all_ = ds_->recordCount();
        // State columns: 0 FNAME, 1 FPRICE, 2 FNUMBER; tests index state_.columns in this order.
        for (const char* n : {"FNAME", "FPRICE", "FNUMBER"}) {
            ServiceColumn c;
            c.fieldName = n;
            state_.columns.push_back(c);
        }
    }
    // Rows of TPRODUCTS whose name satisfies `cond` (on :V), counted by the engine itself.
    int countWhere(const std::string& cond, const std::string& v) {
        // `cond` is pasted as SQL, and V is bound only when it names :V, so "1 = 1" runs with no
        // parameter.
        db::Statement st(database_, "SELECT COUNT(*) FROM TPRODUCTS WHERE FID > 0 AND " + cond);
        if (st.hasParam("V")) st.setParam("V", v);
        st.execute();
        st.fetch();
        return static_cast<int>(st.value(0).toInt());
    }
    // Builds one FNAME row, turns it into the state's filter and applies it; a failure stops the
    // test with the last error shown.
    void filter(FilterCondition c, const std::string& v1, const std::string& v2 = "") {
        FilterRow row{{"FNAME", "", "Наименование", data::FieldKind::Text, nullptr}, c, v1, v2};
        state_.filter = BuildFilterText({row}, fs_);
        state_.filterActive = true;
        ASSERT_TRUE(ApplySortAndFilter(*ds_, *host_, state_, ui_)) << ui_.errors.back();
    }

    zentra::testing::TempDir dir_;
    db::Database database_;
    std::unique_ptr<data::SqlDataSet> ds_;
    std::unique_ptr<SqlDataSetHost> host_;
    SortFilterState state_;
    RecordingUi ui_;
    text::FormatSettings fs_;
    int all_ = 0;
};

}  // namespace

TEST_F(SortFilterDb, HostileValuesMatchOnlyThemselves) {
    // For each value: Equal finds its one row and the value never shows in the text; NotEqual
    // matches the engine's own count; Contains and Between v..v also find one row; switching off
    // brings back every row and no GRIDF parameter is left in the text.
    for (const char* v : kHostile) {
        filter(FilterCondition::Equal, v);
        EXPECT_EQ(ds_->recordCount(), 1) << v;
        EXPECT_EQ(ds_->value("FNAME").toText(), v);
        EXPECT_EQ(ds_->selectSql().find(v), std::string::npos);
        filter(FilterCondition::NotEqual, v);
        EXPECT_EQ(ds_->recordCount(), countWhere("FNAME <> :V", v)) << v;
        filter(FilterCondition::Contains, v);
        EXPECT_EQ(ds_->recordCount(), 1) << v;
        filter(FilterCondition::Between, v, v);
        EXPECT_EQ(ds_->recordCount(), 1) << v;
        state_.filterActive = false;
        ASSERT_TRUE(ApplySortAndFilter(*ds_, *host_, state_, ui_));
        EXPECT_EQ(ds_->recordCount(), all_);
        EXPECT_EQ(ds_->selectSql().find("GRIDF"), std::string::npos);
    }
    EXPECT_TRUE(ui_.errors.empty());
    // The template holds more than 2000 products, so this shows the table survived every value.
    EXPECT_GT(countWhere("1 = 1", ""), 2000);  // the table is still there
}

// A value holding the word "order" no longer trips the next parse; the filter comes off.
TEST_F(SortFilterDb, SortAndFilterTogether) {
    // Column 1 is FPRICE, sorted descending.
    state_.columns[1].sortOrder = 1;
    state_.columns[1].sortTopToBottom = false;
    state_.sorted = true;
    // A value holding "order by " must not spoil the sort's rewrite; the engine counts it with %
    // on both sides.
    filter(FilterCondition::Contains, "order by ");
    EXPECT_EQ(ds_->recordCount(), countWhere("FNAME like :V", "%order by %"));
    // n > 1 is required so the order check below compares at least two prices.
    filter(FilterCondition::Between, "A", "Я");
    int n = ds_->recordCount();
    EXPECT_EQ(n, countWhere("FNAME BETWEEN 'A' AND :V", "Я"));
    ASSERT_GT(n, 1);
    // Starts above any price, so the first comparison always passes.
    double last = 1e300;
    for (ds_->first(); !ds_->eof(); ds_->next()) {
        double price = ds_->value("FPRICE").toDouble();
        EXPECT_LE(price, last);
        last = price;
    }
    // Sorting by one column drops the other column's sort.
    EXPECT_TRUE(SortByColumn(*ds_, *host_, state_, ui_, 0, true));
    EXPECT_NE(ds_->selectSql().find("\r\n, FNAME AS INT_SRT3\r\n"), std::string::npos);
    EXPECT_NE(ds_->selectSql().find("ORDER BY 32\r\n"), std::string::npos);
    EXPECT_EQ(ds_->selectSql().find("FPRICE AS INT_SRT"), std::string::npos);
    EXPECT_EQ(ds_->recordCount(), n);
    // With both switches off, the text has neither ORDER BY nor WHERE again.
    state_.sorted = false;
    state_.filterActive = false;
    ASSERT_TRUE(ApplySortAndFilter(*ds_, *host_, state_, ui_));
    EXPECT_EQ(ds_->recordCount(), all_);
    EXPECT_EQ(ds_->selectSql().find("ORDER BY"), std::string::npos);
    EXPECT_EQ(ds_->selectSql().find("WHERE"), std::string::npos);
}

// The engine refuses the rewritten text: the message names it, both switches go off and the
// host's text without the grid's sort and filter is open again.
TEST_F(SortFilterDb, FailedRewriteSwitchesBothOff) {
    state_.columns[1].sortOrder = 1;
    state_.sorted = true;
    // The sort alone goes on first, so the failure below is one of a combined rewrite.
    ASSERT_TRUE(ApplySortAndFilter(*ds_, *host_, state_, ui_));
    // A filter built by hand on a field the table lacks, so the engine refuses the text.
    state_.filter.text = "( NOSUCHFIELD = :GRIDF_1 )";
    state_.filter.values = {{"GRIDF_1", data::Value(1)}};
    state_.filterActive = true;
    EXPECT_FALSE(ApplySortAndFilter(*ds_, *host_, state_, ui_));
    ASSERT_EQ(ui_.errors.size(), 1u);
    // The message starts with the fixed header and the refused query's SELECT, and names the bad
    // field.
    EXPECT_EQ(ui_.errors[0].rfind("Ошибка изменеия запроса при фильтрации или сортировке.\r\n"
                                  "Запрос:\r\nSELECT ",
                                  0),
              0u);
    EXPECT_NE(ui_.errors[0].find("NOSUCHFIELD"), std::string::npos);
    // Both switches are off and the data set is open again on the host's text, with all rows.
    EXPECT_FALSE(state_.sorted);
    EXPECT_FALSE(state_.filterActive);
    EXPECT_TRUE(ds_->isOpen());
    EXPECT_EQ(ds_->recordCount(), all_);
    EXPECT_EQ(ds_->selectSql().find("ORDER BY"), std::string::npos);
    EXPECT_EQ(ds_->selectSql().find("NOSUCHFIELD"), std::string::npos);
}

// Column 1 is FPRICE; the unfiltered sum must equal the engine's, and applying a filter re-runs
// the sum on the single O'Brien row at 12.5.
TEST_F(SortFilterDb, SumsFollowTheFilter) {
    state_.columns[1].calcSum = true;
    EXPECT_TRUE(CalcSums(*host_, state_, ui_));
    db::Statement st(database_, "SELECT SUM(FPRICE) FROM TPRODUCTS WHERE FID > 0");
    st.execute();
    st.fetch();
    EXPECT_NEAR(state_.columns[1].sumValue, st.value(0).toDouble(), 0.005);
    filter(FilterCondition::Equal, "O'Brien");
    EXPECT_NEAR(state_.columns[1].sumValue, 12.5, 1e-9);
    EXPECT_TRUE(ui_.errors.empty());
}
