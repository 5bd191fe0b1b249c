/*
 * Checks marker replacement, literal quoting and script splitting against fixed pairs of input and
 * expected output.
 */
#include "param_scanner.h"
#include "sql_script.h"

#include <gtest/gtest.h>

using namespace zentra::db;

TEST(ParamScanner, ReplacesMarkersOutsideLiteralsAndComments) {
    // Each case gives the input, the SQL expected after every marker becomes "?", and the marker
    // names in order, upper-cased, with repeats kept ("A", "A"); a marker inside an unterminated
    // literal stays as written because the quoted run goes to the end.
    struct Case {
        const char* in;
        const char* sql;
        std::vector<std::string> names;
    } cases[] = {
        {" select fvalue from tconst where fid=:pid",
         " select fvalue from tconst where fid=?",
         {"PID"}},
        {"INSERT INTO T (A,B) VALUES (:pA,:pB)", "INSERT INTO T (A,B) VALUES (?,?)", {"PA", "PB"}},
        {"select ':x', \"a:b\" from t where a=:a and b=:a",
         "select ':x', \"a:b\" from t where a=? and b=?",
         {"A", "A"}},
        {"select 'it''s :not' from t where a=:y", "select 'it''s :not' from t where a=?", {"Y"}},
        {"select a -- :c1\n, b /* :c2 */ from t where c=:C3",
         "select a -- :c1\n, b /* :c2 */ from t where c=?",
         {"C3"}},
        {"select a::int from t", "select a::int from t", {}},
        {"update t set x = :x1_$ where y='unterminated :z",
         "update t set x = ? where y='unterminated :z",
         {"X1_$"}},
        // cp1251 names, as report scripts write them (":Код", ":Цена2"), upper-cased per byte
        {"select 1 from t where id = :\xCA\xEE\xE4 and p > :\xD6\xE5\xED\xE0"
         "2",
         "select 1 from t where id = ? and p > ?",
         {"\xCA\xCE\xC4",
          "\xD6\xC5\xCD\xC0"
          "2"}},
    };
    for (const auto& c : cases) {
        const auto r = scanNamedParameters(c.in);
        // The input is streamed after a failure so that the failing case can be told apart.
        EXPECT_EQ(r.sql, c.sql) << c.in;
        EXPECT_EQ(r.names, c.names) << c.in;
    }
}

TEST(ParamScanner, QuotesLiterals) {
    EXPECT_EQ(quoteSqlLiteral("O'Brien"), "'O''Brien'");
    EXPECT_EQ(quoteSqlLiteral(""), "''");
    // Each of the two quotes is doubled and the result is enclosed: 4 + 2 = 6 quotes.
    EXPECT_EQ(quoteSqlLiteral("''"), "''''''");
}

// After SET TERM ^ the ";" inside the procedure body does not split. The SET TERM lines and the
// comments give no parts, a ";" inside a literal does not split, and the terminators are not kept.
TEST(SqlScript, SplitsOnTheCurrentTerminator) {
    const auto parts = splitSqlScript(
        "-- header\ncreate table t (a int);\n"
        "SET TERM ^ ;\n"
        "create procedure p as begin insert into t values (1); end^\n"
        "SET TERM ; ^\n"
        "insert into t values (';');\n/* tail */");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], "create table t (a int)");
    EXPECT_EQ(parts[1], "create procedure p as begin insert into t values (1); end");
    EXPECT_EQ(parts[2], "insert into t values (';')");
}
