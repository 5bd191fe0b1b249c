// The select-text parser: items, FROM items, WHERE text, ORDER BY, errors with their lines,
// the rebuilt text and its round trip, on hand-written statements and the client's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "grid_sql.h"
#include "sql_parser.h"
#include "statements.h"

using namespace zentra::sql;

namespace {
// Parses into a fresh parser and lets ParseError reach the test.
TSQLParser parsed(const std::string& text) {
    TSQLParser p;
    p.SetSQLText(text);
    p.Parse();
    return p;
}
// Returns the ParseError message, or a marker text when parsing succeeds, so a case that wrongly
// passes fails the comparison with a readable value.
std::string parseError(const std::string& text) {
    try {
        parsed(text);
    } catch (const ParseError& e) {
        return e.what();
    }
    return "(no error)";
}
std::vector<std::string> expressions(const TSQLParser& p) {
    std::vector<std::string> r;
    for (int i = 0; i < p.FieldCount(); ++i)
        r.push_back(p.GetField(i).expression);
    return r;
}
}  // namespace

TEST(SqlParser, SplitsItems) {
    // Four items: a prefixed name with alias, a call with alias, an alias written without AS, and
    // a prefixed name without alias.
    auto p = parsed("SELECT P.NAME AS NAME, COALESCE(A, B) AS C, X y, D.FID\r\nFROM T");
    ASSERT_EQ(p.FieldCount(), 4);
    auto f = p.GetField(0);
    EXPECT_EQ(f.expression, "P.NAME");
    EXPECT_EQ(f.fieldName, "NAME");
    EXPECT_EQ(f.prefix, "P");
    EXPECT_EQ(f.alias, "NAME");
    // Commas inside a call do not split the item.
    EXPECT_EQ(p.GetField(1).expression, "COALESCE(A, B)");
    EXPECT_EQ(p.GetField(1).fieldName, "COALESCE");
    EXPECT_EQ(p.GetField(1).alias, "C");
    // Without AS the whole text, blank included, stays the expression and the alias is empty.
    EXPECT_EQ(p.GetField(2).expression, "X y");
    EXPECT_EQ(p.GetField(2).alias, "");
    EXPECT_EQ(p.GetField(3).prefix, "D");
    EXPECT_EQ(p.GetField(3).fieldName, "FID");
    // Only a final AS counts as the alias.
    auto c = SplitSelectItem("CAST(A AS INTEGER) + 1");
    EXPECT_EQ(c.alias, "");
    EXPECT_EQ(c.expression, "CAST(A AS INTEGER) + 1");
}

TEST(SqlParser, FromItems) {
    // The third argument list nests a call and holds a quoted ')', so its end must be found by
    // bracket depth outside literals; the two blanks before Q and the AS before V must both still
    // give the alias.
    auto p = parsed("SELECT A FROM PROC(1, 2) P, T, GET(F(1, 2), ')', 3)  Q, U AS V");
    ASSERT_EQ(p.TableCount(), 4);
    EXPECT_EQ(p.GetTable(0).name, "PROC");
    EXPECT_EQ(p.GetTable(0).args, "(1, 2)");
    EXPECT_EQ(p.GetTable(0).alias, "P");
    EXPECT_FALSE(p.GetTable(1).hasArgs);
    EXPECT_EQ(p.GetTable(1).alias, "");
    EXPECT_EQ(p.GetTable(2).args, "(F(1, 2), ')', 3)");
    EXPECT_EQ(p.GetTable(2).alias, "Q");
    EXPECT_EQ(p.GetTable(3).alias, "V");
    // An empty argument list is kept as written, "()".
    EXPECT_EQ(parsed("SELECT A FROM P() X").GetTable(0).args, "()");
}

// Literals and quoted names are copied whole: keywords, brackets, commas, "#", "$" and comment
// marks inside them do nothing.
TEST(SqlParser, LiteralsPassThrough) {
    // Quoted text holding FROM, ORDER BY, commas, brackets and comment marks must not end an item
    // or the WHERE text; only the final unquoted ORDER BY 1 starts the sort part.
    auto p = parsed(
        "SELECT 'a, b FROM c' AS S, \"order\" FROM T\n"
        "WHERE NAME = 'x''  order by (y  '\n  AND N <> '-- #1 $2 /*' ORDER BY 1");
    ASSERT_EQ(p.FieldCount(), 2);
    EXPECT_EQ(p.GetField(0).expression, "'a, b FROM c'");
    EXPECT_EQ(p.GetField(1).expression, "\"order\"");
    // The LF and the two blanks before AND come back as three blanks, and the WHERE text stops
    // before ORDER BY.
    EXPECT_EQ(p.WhereText(), "NAME = 'x''  order by (y  '   AND N <> '-- #1 $2 /*'");
}

// Tabs and lone CRs separate words; comments are dropped; statements longer than any buffer
// are read whole.
TEST(SqlParser, TabsCommentsAndLongLines) {
    // The tab and the lone CR split words, the block comment hides ", C" and the -- comment hides
    // ", D", so only A and B remain.
    auto p = parsed("SELECT\tA,\rB /* , C */ -- , D\nFROM\tT\tWHERE\tX\t=\t1");
    EXPECT_EQ(expressions(p), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(p.GetTable(0).name, "T");
    EXPECT_EQ(p.WhereText(), "X = 1");
    std::string items;
    // With 1500 items, neither parsing nor rebuilding may cut the text at a fixed size; the
    // rebuilt text must parse back to the same count.
    for (int i = 0; i < 1500; ++i)
        items += (i ? ", F" : "F") + std::to_string(i);
    auto big = parsed("SELECT " + items + " FROM T");
    EXPECT_EQ(big.FieldCount(), 1500);
    auto again = parsed(big.BuildText());
    EXPECT_EQ(again.FieldCount(), 1500);
}

TEST(SqlParser, ErrorsWithLines) {
    struct Case {
        const char* sql;
        const char* message;
    } cases[] = {
        {"SELECT * FROM T", "Запрещается использовать * в выборке\r\nСтрока 1"},
        {"SELECT A FROM T\nWHERE X IN (SELECT Y FROM U)",
         "Временно вложенны подзапросы не поддерживаютя.\r\nПопробуйте их избежать\r\nСтрока 2"},
        {"SELECT A FROM A JOIN B ON A.X = B.X", "Неизвестный идентификатор \"B\"\r\nСтрока 1"},
        {"SELECT A FROM T\n\nORDER A", "Неизвестный идентификатор: Order\r\nСтрока 3"},
        {"SELECT A FROM T GROUP BY A", "Неизвестный идентификатор \"GROUP\"\r\nСтрока 1"},
        {"SELECT A FROM T UNION SELECT B FROM U",
         "Неизвестный идентификатор \"UNION\"\r\nСтрока 1"},
        {"EXECUTE PROCEDURE P", "Неизвестный идентификатор \"EXECUTE\"\r\nСтрока 1"},
        {"SELECT A FROM T WHERE X = 1 GROUP BY A",
         "Неизвестный идентификатор \"GROUP\"\r\nСтрока 1"},
        {"SELECT A, A AS INT_SRT5\r\nFROM T",
         "Неверный номер столбца сортировки \"INT_SRT5\"\r\nСтрока 1"},
        {"SELECT A, A AS INT_SRT99999999999999999999 FROM T",
         "Неверный номер столбца сортировки \"INT_SRT99999999999999999999\"\r\nСтрока 1"},
        {"SELECT FROM T", "Неизвестный идентификатор \"FROM\"\r\nСтрока 1"},
        {"SELECT A FROM P(1, 2", "Ожидается \")\"\r\nСтрока 1"},
        {"SELECT A FROM T SELECT B", "Неизвестный идентификатор \"SELECT\"\r\nСтрока 1"},
        {"SELECT A FROM T WHERE N = 'open", "Не верная строка!\r\nСтрока: 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseError(c.sql), c.message) << c.sql;
}

TEST(SqlParser, OrderByOfTheSource) {
    // ORDER BY entries match an alias without case (b marks B AS X) or a 1-based ordinal (3 marks
    // C); NOSUCH, 99 and the bracketed (A) mark nothing, so A stays outside the source order.
    auto p = parsed("SELECT A, B AS X, C FROM T ORDER BY b desc, 3, NOSUCH, 99, (A)");
    EXPECT_TRUE(p.GetField(1).inSource);
    EXPECT_TRUE(p.GetField(1).descending);
    EXPECT_TRUE(p.GetField(2).inSource);
    EXPECT_FALSE(p.GetField(2).descending);
    EXPECT_FALSE(p.GetField(0).inSource);
    // The source's own ORDER BY is not written back.
    EXPECT_EQ(p.BuildText(), "SELECT A, B AS X, C\r\nFROM T\r\n");
    // A trailing semicolon ends the statement without an error or an extra item.
    EXPECT_EQ(parsed("SELECT A FROM T;").FieldCount(), 1);
}

// Sorting by the alias X adds B AS INT_SRT1, where 1 is B's 0-based place in the list, and orders
// by 3: two items plus the first sort column. In the second case A and C are added in list order
// as 4 and 5, while the ORDER BY follows the ranks given, C ascending first, then A descending.
TEST(SqlParser, BuildsTheSortedText) {
    EXPECT_EQ(RewriteSort("SELECT A, B AS X FROM T", {{"X", true}}),
              "SELECT A, B AS X\r\n, B AS INT_SRT1\r\nFROM T\r\nORDER BY 3 Desc\r\n");
    // Ordinals are n + place among sorted items; ranks give the order of entries.
    EXPECT_EQ(RewriteSort("SELECT A, B, C FROM T WHERE A > 1", {{"C", false}, {"A", true}}),
              "SELECT A, B, C\r\n, A AS INT_SRT0, C AS INT_SRT2\r\nFROM T\r\nWHERE A > 1\r\n"
              "ORDER BY 5,4 Desc\r\n");
    // A name that matches no item leaves the text without ORDER BY.
    EXPECT_EQ(RewriteSort("SELECT A FROM T", {{"NOSUCH", false}}), "SELECT A\r\nFROM T\r\n");
}

// Rebuilt statements read back into the same items, the sort columns turned back into sort
// flags with their rank and direction, and rebuild to the same text.
TEST(SqlParser, RoundTrip) {
    // The sources cover a doubled quote in a literal, procedure arguments with nested brackets, a
    // prefixed item and a call item.
    const char* sources[] = {
        "SELECT A, B AS X, T.C FROM T, P(1, (2)) Q WHERE A = 'it''s'",
        "SELECT A, B, C FROM T",
        "SELECT P.FNAME AS N, SUM(P.F) AS S FROM TPRODUCTS P WHERE P.FID > 0",
    };
    for (const char* src : sources) {
        auto p = parsed(src);
        int rank = 0;
        // Walks the items from last to first, so ranks count up from the end. Every item but index
        // 1 is sorted, and only item 0 is descending. With three items, item 2 gets rank 1 and
        // item 0 gets rank 2; with two, item 0 gets rank 1.
        for (int i = p.FieldCount() - 1; i >= 0; --i) {
            auto f = p.GetField(i);
            f.sorted = i != 1;
            f.rank = f.sorted ? ++rank : 0;
            f.descending = i == 0;
            p.PutField(i, f);
        }
        std::string built = p.BuildText();
        // Reparsing must turn the INT_SRT columns back into sort flags rather than extra items,
        // which the equal count checks.
        auto back = parsed(built);
        ASSERT_EQ(back.FieldCount(), p.FieldCount()) << built;
        for (int i = 0; i < p.FieldCount(); ++i) {
            EXPECT_EQ(back.GetField(i).expression, p.GetField(i).expression);
            EXPECT_EQ(back.GetField(i).alias, p.GetField(i).alias);
            EXPECT_EQ(back.GetField(i).sorted, p.GetField(i).sorted) << built;
            if (p.GetField(i).sorted) {
                EXPECT_EQ(back.GetField(i).rank, p.GetField(i).rank) << built;
                EXPECT_EQ(back.GetField(i).descending, p.GetField(i).descending) << built;
            }
        }
        // Rebuilding the reparsed statement must give the same text, so a repeated rewrite is
        // stable.
        EXPECT_EQ(back.BuildText(), built);
    }
}

// The client's lists parse, sort and sum.
TEST(SqlParser, ClientStatements) {
    using namespace zentra::catalogue::sql;
    // The client's product list must parse whole, with its 31 items and the procedure's parameter
    // list unchanged.
    auto products = parsed(std::string(kProductsSelect));
    EXPECT_EQ(products.FieldCount(), 31);
    EXPECT_EQ(products.GetTable(0).args,
              "(:DIRLIST,:PIDDIRECTORIES,:pDiscountType,:pDiscount,:PANALOGGROUP)");
    // FPRICE is item 7 counting from 0, so its sort column is INT_SRT7 and its ordinal is 32, just
    // after the 31 items.
    std::string sorted = RewriteSort(kProductsSelect, {{"FPRICE", true}});
    EXPECT_NE(sorted.find(", FPRICE AS INT_SRT7\r\n"), std::string::npos) << sorted;
    EXPECT_NE(sorted.find("ORDER BY 32 Desc\r\n"), std::string::npos) << sorted;

    // Item 5 is a function call aliased FPRICE. AggregateQuery swaps the select list for the given
    // sum, keeps FROM and WHERE, and drops the source's ORDER BY, which item 2 is part of.
    auto folder = parsed(std::string(qFolderProducts.select));
    EXPECT_EQ(folder.FieldCount(), 8);
    EXPECT_EQ(folder.GetField(5).expression,
              "DISCOUNT_PRICE(P.FPRICE, D.FDIRTYPE, :PDISCOUNT_TYPE, :PDISCOUNT)");
    EXPECT_EQ(folder.GetField(5).alias, "FPRICE");
    EXPECT_TRUE(folder.GetField(2).inSource);
    EXPECT_EQ(AggregateQuery(qFolderProducts.select, "SUM(P.FAMOUNT) as FAMOUNT"),
              "SELECT SUM(P.FAMOUNT) as FAMOUNT\r\tFROM TPRODUCTS P, TDIRECTORIES D\r\n"
              "WHERE D.FID = P.FIDDIRECTORIES AND P.FQTY > 0 AND P.FID <> 0\r\n");

    // The orders list sorts by item 6 descending and by item 0, both read from its own ORDER BY.
    auto orders = parsed(std::string(qOrders.select));
    EXPECT_EQ(orders.FieldCount(), 7);
    EXPECT_TRUE(orders.GetField(6).inSource);
    EXPECT_TRUE(orders.GetField(6).descending);
    EXPECT_TRUE(orders.GetField(0).inSource);
}

namespace {
// Runs the command-line parser on a statement; returns its exit status and output.
int runTool(const std::string& args, const std::string& input, std::string& out) {
    // Writes the input to a temporary file and feeds it to the tool on standard input, with
    // standard error merged into the captured output.
    std::string in = testing::TempDir() + "/sqlparse_in.sql";
    FILE* f = std::fopen(in.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    std::string cmd = std::string(GRIDLIB_SQLPARSE) + " " + args + " < " + in + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    // The tool's exit status when it exited normally, else -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
}  // namespace

TEST(SqlParseTool, SortDumpAggregateAndErrors) {
    std::string out;
    // --sort takes a name and an optional :desc, and its output matches RewriteSort's for the same
    // statement.
    EXPECT_EQ(runTool("--sort X:desc", "SELECT A, B AS X FROM T", out), 0);
    EXPECT_EQ(out, "SELECT A, B AS X\r\n, B AS INT_SRT1\r\nFROM T\r\nORDER BY 3 Desc\r\n");
    // --dump writes the parse as one JSON line, with quotes inside values escaped, so the alias
    // "Q" keeps its quotes and the WHERE literal's quote is escaped.
    EXPECT_EQ(runTool("--dump", "SELECT P.N AS \"Q\", B FROM PR(1) P WHERE B = 'x\"'", out), 0);
    EXPECT_EQ(out,
              "{\"fields\": [{\"expression\": \"P.N\", \"field\": \"N\", \"alias\": \"\\\"Q\\\"\", "
              "\"prefix\": \"P\", \"sorted\": false, \"descending\": false, \"rank\": 0, "
              "\"insource\": false}, {\"expression\": \"B\", \"field\": \"B\", \"alias\": \"\", "
              "\"prefix\": \"\", \"sorted\": false, \"descending\": false, \"rank\": 0, "
              "\"insource\": false}], \"tables\": [{\"name\": \"PR\", \"alias\": \"P\", "
              "\"args\": \"(1)\"}], \"where\": \"B = 'x\\\"'\"}\n");
    // With --aggregate the output has neither a sort column nor an ORDER BY, even though --sort is
    // given and the source has an ORDER BY.
    EXPECT_EQ(runTool("--aggregate \"SUM(B) as B\" --sort B", "SELECT A, B FROM T ORDER BY 2", out),
              0);
    EXPECT_EQ(out, "SELECT SUM(B) as B\r\tFROM T\r\n");
    // A parse error gives status 1 and the parser's message followed by a newline.
    EXPECT_EQ(runTool("", "SELECT * FROM T", out), 1);
    EXPECT_EQ(out, "Запрещается использовать * в выборке\r\nСтрока 1\n");
    // A --sort without its argument, or with an unknown direction, gives status 2.
    EXPECT_EQ(runTool("--sort", "SELECT A FROM T", out), 2);
    EXPECT_EQ(runTool("--sort A:up", "SELECT A FROM T", out), 2);
}
