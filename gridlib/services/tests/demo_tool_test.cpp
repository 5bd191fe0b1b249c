// gridlib-demo's service flags end to end on a copy of the demo catalogue with hostile names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "database.h"
#include "statement.h"
#include "support/test_support.h"

namespace {

// Wraps s in single quotes and writes each quote as '\'' (close, escaped quote, reopen). O'Brien
// becomes 'O'\''Brien'.
std::string shellQuote(const std::string& s) {
    std::string r = "'";
    for (char c : s)
        r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

class DemoTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test works on a fresh copy of the demo database in its own temporary directory.
        db_ = zentra::testing::copyTemplateDatabase("demo", dir_);
        zentra::db::Database d;
        zentra::db::ConnectParams p;
        p.database = db_;
        d.open(p);
        // Both names are bound through :N. The new rows copy FIDDIRECTORIES from the first
        // existing product and get FNUMBER T-1 and price 12.5.
        for (const char* n : {"O'Brien", "'; DROP TABLE TPRODUCTS; --"}) {
            zentra::db::Statement ins(
                d,
                "INSERT INTO TPRODUCTS (FIDDIRECTORIES, FNUMBER, FNAME, FPRICE) "
                "SELECT FIRST 1 FIDDIRECTORIES, 'T-1', :N, 12.5 FROM TPRODUCTS");
            ins.setParam("N", std::string(n));
            ins.execute();
        }
        // The commit makes the rows visible to the separate tool process.
        d.defaultTransaction().commit();
    }
    // Runs the tool with `args` (already quoted); returns standard output and the status.
    int run(const std::string& args, std::string& out) {
        std::string cmd =
            std::string(GRIDLIB_DEMO) + " --db " + shellQuote(db_) + " " + args + " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        out.clear();
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        int st = pclose(p);
        // A tool stopped by a signal, or one that does not exit normally, gives -1.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    zentra::testing::TempDir dir_;
    std::string db_;
};

}  // namespace

TEST_F(DemoTool, HostileFilterValuesListOnlyThemselves) {
    std::string out;
    for (const std::string v : {"O'Brien", "'; DROP TABLE TPRODUCTS; --"}) {
        ASSERT_EQ(run("--filter eq FNAME " + shellQuote(v) + " --print-sql --print-rows", out), 0);
        // The value must reach the SQL only as the placeholder GRIDF_1.
        EXPECT_NE(out.find("WHERE (( FNAME = :GRIDF_1 ))"), std::string::npos) << out;
        // Printed SQL lines end in CR LF, so this checks that the raw value does not close any SQL
        // line.
        EXPECT_EQ(out.find(v + "\r\n"), std::string::npos);
        // Exactly one record matches: the field header, then the inserted row with its own name.
        EXPECT_NE(out.find("records: 1\nfields: FNUMBER\tFNAME\tFSTATE\tFNEW\tFPRICE\tFCREATEDATE"
                           "\tFANNOTATION\nT-1\t" +
                           v + "\t"),
                  std::string::npos)
            << out;
    }
    ASSERT_EQ(run("--print-rows", out), 0);
    std::string all = out.substr(0, out.find('\n'));
    ASSERT_EQ(run("--filter eq FNAME " + shellQuote("O'Brien") + " --filter-off --print-rows", out),
              0);
    // --filter-off after a filter must give the same record count as running with no filter.
    EXPECT_EQ(out.substr(0, out.find('\n')), all);
    EXPECT_EQ(all, "records: 2402");
}

TEST_F(DemoTool, SortSumFindAndBadOptions) {
    std::string out;
    // O\\'B in the literal reaches the shell as O\'B, so the tool receives O'B.
    ASSERT_EQ(run("--filter contains FNAME Brien --sort FPRICE:desc --sum FPRICE --find FNAME "
                  "O\\'B --print-sql",
                  out),
              0);
    EXPECT_NE(out.find("sum FPRICE: 12.5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("found: 1\n"), std::string::npos) << out;
    // The sort field is added to the select list under an alias, and the ORDER BY refers to it by
    // position.
    EXPECT_NE(out.find(", FPRICE AS INT_SRT7\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ORDER BY 32 Desc"), std::string::npos) << out;
    // Status 2 is expected both for between with only one value and for an unknown option.
    EXPECT_EQ(run("--filter between FPRICE 1", out), 2);
    EXPECT_EQ(run("--nonsense", out), 2);
    // A value that is no number is reported and the tool goes on.
    EXPECT_EQ(run("--filter eq FPRICE abc --print-rows", out), 0);
    EXPECT_EQ(out.substr(0, out.find('\n')), "records: 2402");
}

// The print-out of a filtered list is a cell report that kelvo-sf reads back: title, captions,
// one row per record with the pick list's shown text and the money format.
TEST_F(DemoTool, PrintSfWritesTheCellReportOfTheRows) {
    const std::string sf = (dir_.path() / "print.sf").string();
    std::string out;
    ASSERT_EQ(
        run("--filter eq FNAME " + shellQuote("O'Brien") + " --print-sf " + shellQuote(sf), out),
        0);
    // The cell report is dumped as JSON, and Python prints each cell as text@col,row#dataFormat,
    // joined by |.
    const std::string cmd = std::string(KELVO_SF) + " dump " + shellQuote(sf) +
                            " | python3 -c 'import json,sys; d=json.load(sys.stdin); "
                            "f=d[\"formats\"]; print(\"|\".join(c[\"text\"]+\"@\"+str(c[\"col\"])+"
                            "\",\"+str(c[\"row\"])+\"#\"+f[c[\"format\"]][\"dataFormat\"] for c in "
                            "d[\"cells\"]))'";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[8192];
    // One fread of at most 8192 bytes is taken as the whole output.
    out.assign(buf, std::fread(buf, 1, sizeof buf, p));
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(
        out,
        "Товары@0,0#|Артикул@0,2#|Наименование, товара@1,2#|Состояние@2,2#|Новинка@3,2#|"
        "Цена,, руб.@4,2#|Дата, создания@5,2#|Описание@6,2#|T-1@0,3#|O'Brien@1,3#|В продаже@2,3#|"
        "0@3,3#|12,50@4,3## ##0.00|@5,3#|@6,3#\n");
}
