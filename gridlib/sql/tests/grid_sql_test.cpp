// The grid's rewrites: its filter added, replaced and removed, alone and after the host's own
// condition; its sort replacing the one it wrote before.
#include <gtest/gtest.h>

#include <string>

#include "grid_sql.h"

using namespace zentra::sql;

namespace {
const std::string kF1 = "( FNAME = :GRIDF_1 )";
const std::string kF2 = "( FPRICE BETWEEN :GRIDF_1  AND :GRIDF_2 )";

GridRewrite filter(const std::string& f, bool on) {
    GridRewrite g;
    g.filterText = f;
    g.filterOn = on;
    return g;
}
}  // namespace

TEST(GridSql, FilterAloneIsAddedReplacedAndRemoved) {
    std::string host = "SELECT FNAME, FPRICE FROM TPRODUCTS";
    std::string on = RewriteForGrid(host, filter(kF1, true));
    EXPECT_EQ(on, "SELECT FNAME, FPRICE\r\nFROM TPRODUCTS\r\nWHERE (" + kF1 + ")\r\n");
    // The grid swaps its old condition for a new one: remove with the old text, add the new.
    std::string off = RewriteForGrid(on, filter(kF1, false));
    EXPECT_EQ(off, "SELECT FNAME, FPRICE\r\nFROM TPRODUCTS\r\n");
    std::string again = RewriteForGrid(RewriteForGrid(on, filter(kF1, false)), filter(kF2, true));
    EXPECT_EQ(again, "SELECT FNAME, FPRICE\r\nFROM TPRODUCTS\r\nWHERE (" + kF2 + ")\r\n");
}

TEST(GridSql, FilterAfterTheHostConditionIsRemovedAlone) {
    std::string host = "SELECT FNAME FROM TPRODUCTS\r\nWHERE FSTATE = 1 AND\r\n  FQTY > 0";
    std::string on = RewriteForGrid(host, filter(kF1, true));
    EXPECT_EQ(on, "SELECT FNAME\r\nFROM TPRODUCTS\r\nWHERE (FSTATE = 1 AND   FQTY > 0) AND (" +
                      kF1 + ")\r\n");
    // Re-running with the filter on does not stack a second copy.
    EXPECT_EQ(RewriteForGrid(on, filter(kF1, true)), on);
    std::string off = RewriteForGrid(on, filter(kF1, false));
    EXPECT_EQ(off, "SELECT FNAME\r\nFROM TPRODUCTS\r\nWHERE FSTATE = 1 AND   FQTY > 0\r\n");
    // A host condition that merely resembles the filter stays.
    std::string similar = "SELECT FNAME FROM T WHERE (" + kF1 + ") OR FID = 1";
    EXPECT_NE(RewriteForGrid(similar, filter(kF1, false)).find("OR FID = 1"), std::string::npos);
}

TEST(GridSql, SortReplacesTheGridsOwnSort) {
    GridRewrite g;
    g.sorted = true;
    g.columns = {{"FNAME", 2, true}, {"FPRICE", 1, false}, {"FNONE", 3, true}, {"FID", -1, true}};
    std::string host = "SELECT FID, FNAME, FPRICE FROM T ORDER BY FID";
    std::string sorted = RewriteForGrid(host, g);
    EXPECT_EQ(sorted,
              "SELECT FID, FNAME, FPRICE\r\n, FNAME AS INT_SRT1, FPRICE AS INT_SRT2\r\nFROM T\r\n"
              "ORDER BY 5 Desc,4\r\n");
    g.columns = {{"FID", 1, true}};
    EXPECT_EQ(RewriteForGrid(sorted, g),
              "SELECT FID, FNAME, FPRICE\r\n, FID AS INT_SRT0\r\nFROM T\r\nORDER BY 4\r\n");
    g.sorted = false;
    EXPECT_EQ(RewriteForGrid(sorted, g), "SELECT FID, FNAME, FPRICE\r\nFROM T\r\n");
}
