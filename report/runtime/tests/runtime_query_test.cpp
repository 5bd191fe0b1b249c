// The Query family of Runtime.lib against a copy of the demo catalogue database, through the
// real driver library "Morvane.dll" found beside Runtime.lib.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "database.h"
#include "runtime_loader.h"
#include "statement.h"
#include "support/test_support.h"

using kelvo::testing::cp;
using kelvo::testing::lastError;
using kelvo::testing::utf8;

namespace {

struct Product {
    int64_t id;
    std::string name;  // UTF-8
    double price;
};

// Fixture for the Query routines. Each test works on its own copy of the demo database inside a
// temporary folder, so rows one test inserts never reach another. The runtime's entry points are
// called through RT(...).
class RuntimeQuery : public ::testing::Test {
  protected:
    // Copies the "demo" template into dir_. params_ is the default connection text in the
    // comma-separated key=value form that ConnectionTextForms varies.
    void SetUp() override {
        path_ = zentra::testing::copyTemplateDatabase("demo", dir_);
        params_ = "DBName=" + path_ + ",user_name=SYSDBA,password=masterkey";
    }
    // Whatever a test leaves open is what Kr_EndRun exists for; it also closes the pooled
    // connection before the temporary folder goes.
    void TearDown() override { RT(Kr_EndRun)(); }

    // A null params means the fixture's default connection text. The tests treat a result above 0
    // as a handle and 0 as a failure whose reason is in lastError().
    int32_t create(const std::string& sql, const std::string* params = nullptr,
                   const char* driver = "Morvane.dll") {
        return RT(Query_Create)(driver, (params ? *params : params_).c_str(), sql.c_str());
    }

    // An independent connection through the database layer, in UTF-8, as the client has one.
    std::unique_ptr<zentra::db::Database> own() {
        // This connection asks for UTF8, so the values read here are UTF-8. Runtime text is passed
        // through utf8() before it is compared with them.
        auto db = std::make_unique<zentra::db::Database>();
        db->open({path_, "SYSDBA", "masterkey", "UTF8"});
        return db;
    }

    // Reads rows in FID order, the same order as the runtime query, so the two results can be
    // compared index by index.
    std::vector<Product> ownProducts(int maxId) {
        auto db = own();
        zentra::db::Statement st(
            *db, "SELECT FID, FNAME, FPRICE FROM TPRODUCTS WHERE FID <= :m ORDER BY FID");
        st.setParam("m", maxId);
        st.execute();
        std::vector<Product> out;
        while (st.fetch()) {
            out.push_back({st.value(0).toInt(), st.value(1).toText(), st.value(2).toDouble()});
        }
        return out;
    }

    // path_ is the database copy inside dir_. params_ is the default connection text built from
    // it.
    zentra::testing::TempDir dir_;
    std::string path_, params_;
};

TEST_F(RuntimeQuery, ReadsProductsWithCyrillicNames) {
    // The expected rows come from the independent connection, not from literals, so the test
    // follows whatever the demo data holds.
    const std::vector<Product> expected = ownProducts(60);
    ASSERT_GT(expected.size(), 10u);
    bool cyrillic = false;
    // Makes sure at least one name contains the byte the message below ties to Cyrillic text, so
    // the name comparison covers more than ASCII.
    for (const auto& p : expected)
        cyrillic = cyrillic || p.name.find("\xD0") != std::string::npos;
    ASSERT_TRUE(cyrillic) << "the demo data should have Cyrillic names";

    const int32_t q =
        create("SELECT FID, FNAME, FPRICE FROM TPRODUCTS WHERE FID <= :maxid ORDER BY FID");
    ASSERT_GT(q, 0) << lastError();
    // The parameter count and the field names are already known after Create, before anything is
    // executed.
    EXPECT_EQ(RT(Query_ParamCount)(q), 1);
    EXPECT_EQ(RT(Query_FieldCount)(q), 3);
    EXPECT_STREQ(RT(FieldNameByIndex)(q, 1), "FNAME");
    // Parameter indexes start at 0, in the order the ":name" markers appear.
    RT(Param_AsInteger)(q, 0, 60);
    ASSERT_EQ(RT(Query_Execute)(q), 1) << lastError();
    // RecordCount right after Execute already equals the full number of rows, not only those read
    // so far.
    EXPECT_EQ(RT(Query_RecordCount)(q), static_cast<int32_t>(expected.size()));

    size_t i = 0;
    while (!RT(Query_EOF)(q)) {
        // Stops the loop if EOF never comes, instead of reading past the expected rows.
        ASSERT_LT(i, expected.size());
        EXPECT_EQ(RT(Field_AsInteger)(q, 0), expected[i].id);
        EXPECT_EQ(utf8(RT(Field_AsPChar)(q, 1)), expected[i].name);
        // Exact equality is intended: both sides come from the same stored value.
        EXPECT_EQ(RT(Field_AsDouble)(q, 2), expected[i].price);
        RT(Query_Next)(q);
        ++i;
    }
    EXPECT_EQ(i, expected.size());
    EXPECT_EQ(lastError(), "");
    RT(Query_Free)(q);
    EXPECT_EQ(lastError(), "");
}

TEST_F(RuntimeQuery, ParametersAreNumberedPerOccurrenceSkippingLiterals) {
    // The script compiler numbers each ":name" it writes, so one name used twice is two
    // parameters; a colon inside a literal or comment is none.
    const int32_t q = create(
        "SELECT COUNT(*) FROM TPRODUCTS WHERE FID >= :x AND FID <= :x AND FNAME <> ':y' "
        "/* :z */ AND FNUMBER <> :w");
    ASSERT_GT(q, 0) << lastError();
    ASSERT_EQ(RT(Query_ParamCount)(q), 3);
    RT(Param_AsInteger)(q, 0, 5);
    // A double is bound to the second FID bound. With FID from 5 to 7, COUNT(*) is 3, provided
    // those ids exist, as the check below expects.
    RT(Param_AsDouble)(q, 1, 7);
    RT(Param_AsPChar)(q, 2, "no such number");
    ASSERT_EQ(RT(Query_Execute)(q), 1) << lastError();
    EXPECT_EQ(RT(Field_AsInteger)(q, 0), 3);

    // Index 3 is one past the last parameter and -1 is below the first. Both only leave an error
    // text.
    RT(Param_AsInteger)(q, 3, 1);
    EXPECT_NE(lastError(), "") << "there is no fourth parameter";
    RT(Param_AsInteger)(q, -1, 1);
    EXPECT_NE(lastError(), "");
}

TEST_F(RuntimeQuery, CursorMovesLikeADataSet) {
    const int32_t q = create("SELECT FID FROM TPRODUCTS WHERE FID IN (1, 2, 3) ORDER BY FID");
    ASSERT_GT(q, 0) << lastError();
    // Before Execute there is no result, so EOF already reads 1.
    EXPECT_EQ(RT(Query_EOF)(q), 1) << "nothing to read before Execute";
    ASSERT_EQ(RT(Query_Execute)(q), 1);
    using Flags = std::pair<uint8_t, uint8_t>;  // BOF, EOF
    auto at = [&] { return RT(Field_AsInteger)(q, 0); };
    auto flags = [&] { return std::make_pair(RT(Query_BOF)(q), RT(Query_EOF)(q)); };

    // Just after Execute the first row is current and BOF is already set.
    EXPECT_EQ(flags(), Flags(1, 0));
    EXPECT_EQ(at(), 1);
    RT(Query_Next)(q);
    RT(Query_Next)(q);
    EXPECT_EQ(flags(), Flags(0, 0));
    EXPECT_EQ(at(), 3);
    // Only a Next attempted from the last row sets EOF.
    RT(Query_Next)(q);
    EXPECT_EQ(flags(), Flags(0, 1));
    EXPECT_EQ(at(), 3) << "past the end the last row stays current";
    RT(Query_Prior)(q);
    EXPECT_EQ(flags(), Flags(0, 0));
    EXPECT_EQ(at(), 2);
    RT(Query_Prior)(q);
    RT(Query_Prior)(q);
    EXPECT_EQ(flags(), Flags(1, 0));
    EXPECT_EQ(at(), 1);
    // Last sets EOF and First sets BOF at once, without a move past the edge.
    RT(Query_Last)(q);
    EXPECT_EQ(flags(), Flags(0, 1));
    EXPECT_EQ(at(), 3);
    RT(Query_First)(q);
    EXPECT_EQ(flags(), Flags(1, 0));
    EXPECT_EQ(at(), 1);

    // This handle is never freed. TearDown's Kr_EndRun releases it.
    const int32_t empty = create("SELECT FID FROM TPRODUCTS WHERE FID < 0");
    ASSERT_EQ(RT(Query_Execute)(empty), 1);
    EXPECT_EQ(RT(Query_RecordCount)(empty), 0);
    EXPECT_EQ(RT(Query_EOF)(empty), 1);
    EXPECT_EQ(RT(Query_BOF)(empty), 1);
    // With no current row, reading a field is an error of its own kind, not the unknown-handle
    // message checked below.
    RT(Field_AsInteger)(empty, 0);
    EXPECT_NE(lastError(), "") << "no current row";
    EXPECT_EQ(lastError().find("Неверный дескриптор"), std::string::npos);
}

TEST_F(RuntimeQuery, WritesCommitAndNullsReadAsZeroOrEmpty) {
    int64_t dir = 0;
    {
        auto db = own();
        // Takes an existing TDIRECTORIES id to store in FIDDIRECTORIES of the new row.
        dir =
            zentra::db::Statement(*db, "SELECT MIN(FID) FROM TDIRECTORIES").executeScalar().toInt();
    }
    // cp() turns the UTF-8 literal into the code page the runtime takes. The check below proves
    // the database received the same letters.
    const std::string name = cp("Ёлочная игрушка «Шар», 5 шт.");
    const int32_t ins = create(
        "INSERT INTO TPRODUCTS (FID, FIDDIRECTORIES, FNUMBER, FNAME, FPRICE) "
        "VALUES (:id, :dir, :num, :name, :price)");
    ASSERT_GT(ins, 0) << lastError();
    RT(Param_AsInteger)(ins, 0, 990001);
    RT(Param_AsInteger)(ins, 1, static_cast<int32_t>(dir));
    RT(Param_AsPChar)(ins, 2, "N-990001");
    RT(Param_AsPChar)(ins, 3, name.c_str());
    RT(Param_AsDouble)(ins, 4, 12.5);
    // An INSERT executes with success but yields no rows: EOF is 1 and RecordCount is 0.
    ASSERT_EQ(RT(Query_Execute)(ins), 1) << lastError();
    EXPECT_EQ(RT(Query_EOF)(ins), 1);
    EXPECT_EQ(RT(Query_RecordCount)(ins), 0);

    {  // Committed: another connection sees the row, and the text arrived as the right letters.
        auto db = own();
        zentra::db::Statement st(*db, "SELECT FNAME FROM TPRODUCTS WHERE FID = 990001");
        EXPECT_EQ(st.executeScalar().toText(), "Ёлочная игрушка «Шар», 5 шт.");
    }

    // The insert set none of columns 1 to 3, and column 3 is a NULL literal. Each must read as ""
    // or 0 through every accessor.
    const int32_t q = create(
        "SELECT FNAME, FCREATEDATE, FPICTURE, CAST(NULL AS INTEGER), FPRICE FROM TPRODUCTS "
        "WHERE FID = :id");
    RT(Param_AsInteger)(q, 0, 990001);
    ASSERT_EQ(RT(Query_Execute)(q), 1) << lastError();
    EXPECT_EQ(std::string(RT(Field_AsPChar)(q, 0)), name);
    for (int32_t column : {1, 2, 3}) {
        EXPECT_STREQ(RT(Field_AsPChar)(q, column), "") << column;
        EXPECT_EQ(RT(Field_AsInteger)(q, column), 0) << column;
        EXPECT_EQ(RT(Field_AsDouble)(q, column), 0.0) << column;
    }
    // Text uses a comma as the decimal separator. Field_AsInteger rounds 12.5 up to 13.
    EXPECT_STREQ(RT(Field_AsPChar)(q, 4), "12,5");
    EXPECT_EQ(RT(Field_AsInteger)(q, 4), 13) << "rounded half away from zero";
    EXPECT_EQ(lastError(), "");

    // The same key again: the failing execute is an error, not a silent false.
    EXPECT_EQ(RT(Query_Execute)(ins), 0);
    EXPECT_NE(lastError(), "");
}

TEST_F(RuntimeQuery, DoubleFieldTextHasFifteenSignificantDigits) {
    // Each product carries binary noise, for example 1.1 * 3 is not exactly 3.3. The text keeps 15
    // significant digits, so the noise disappears there but not in Field_AsDouble.
    const int32_t q = create(
        "SELECT CAST(1.1 AS DOUBLE PRECISION) * 9.5, CAST(1.1 AS DOUBLE PRECISION) * 3 "
        "FROM RDB$DATABASE");
    ASSERT_EQ(RT(Query_Execute)(q), 1) << lastError();
    EXPECT_STREQ(RT(Field_AsPChar)(q, 0), "10,45");
    EXPECT_STREQ(RT(Field_AsPChar)(q, 1), "3,3");
    EXPECT_EQ(RT(Field_AsDouble)(q, 1), 1.1 * 3) << "the number itself keeps every digit";
}

TEST_F(RuntimeQuery, DatesReadAsDayNumbersAndDateTexts) {
    auto db = own();
    // Takes a real product with a creation date and that date's day number from the independent
    // connection.
    zentra::db::Statement st(*db,
                             "SELECT FIRST 1 FID, FCREATEDATE FROM TPRODUCTS WHERE FCREATEDATE "
                             "IS NOT NULL ORDER BY FID");
    st.execute();
    ASSERT_TRUE(st.fetch()) << "the demo data should have creation dates";
    const int64_t id = st.value(0).toInt();
    const zentra::text::Date date = st.value(1).toDate();
    st.close();

    const int32_t q = create(
        "SELECT FCREATEDATE, CAST(FCREATEDATE AS TIMESTAMP) + 0.5 FROM "
        "TPRODUCTS WHERE FID = :id");
    RT(Param_AsInteger)(q, 0, static_cast<int32_t>(id));
    ASSERT_EQ(RT(Query_Execute)(q), 1) << lastError();
    // A DATE column reads as its day number, and its text matches DateToStr for the same number.
    EXPECT_EQ(RT(Field_AsDouble)(q, 0), static_cast<double>(date.serial()));
    EXPECT_STREQ(RT(Field_AsPChar)(q, 0), RT(DateToStr)(date.serial()));
    // Adding 0.5 to the timestamp adds half a day: the number gains .5 and the text gains "
    // 12:00:00".
    EXPECT_EQ(RT(Field_AsDouble)(q, 1), date.serial() + 0.5);
    EXPECT_EQ(std::string(RT(Field_AsPChar)(q, 1)),
              std::string(RT(DateToStr)(date.serial())) + " 12:00:00");
}

TEST_F(RuntimeQuery, SeesWhatAnotherConnectionJustCommitted) {
    const std::string count = "SELECT COUNT(*) FROM TCONST WHERE FID = 777";
    // The same handle is executed twice, before and after another connection commits.
    const int32_t before = create(count);
    ASSERT_EQ(RT(Query_Execute)(before), 1) << lastError();
    EXPECT_EQ(RT(Field_AsInteger)(before, 0), 0);

    {  // The client commits a row while the report's connection is open.
        auto db = own();
        db->executeImmediate("INSERT INTO TCONST (FID, FNAME, FVALUE) VALUES (777, 'x', 'y')");
        db->defaultTransaction().commit();
    }
    // The second Execute on the same handle must see the committed row, so each Execute reads what
    // was committed since the previous one.
    ASSERT_EQ(RT(Query_Execute)(before), 1) << lastError();
    EXPECT_EQ(RT(Field_AsInteger)(before, 0), 1);
}

TEST_F(RuntimeQuery, ConnectionTextForms) {
    // A folder with a comma in its name: DBName runs up to the next known key.
    const std::filesystem::path odd = dir_.path() / "reports, 2026";
    std::filesystem::create_directories(odd);
    std::filesystem::copy_file(path_, odd / "Zentra.fdb");
    // The connection text goes through cp() because the runtime takes it in the code page, folder
    // name included.
    const std::string oddPath = cp((odd / "Zentra.fdb").string());

    // The forms cover: a comma inside the path, keys in any case with spaces around them, Role
    // placed before DBName, and DBName alone.
    const std::string forms[] = {
        "DBName=" + oddPath + ",user_name=SYSDBA,password=masterkey",
        "dbname=" + path_ + ", USER_NAME = SYSDBA , Password=masterkey",
        "Role=reader,DBName=" + path_ + ",user_name=SYSDBA",
        "DBName=" + path_,
    };
    for (const std::string& form : forms) {
        const int32_t q = create("SELECT COUNT(*) FROM TPRODUCTS", &form);
        ASSERT_GT(q, 0) << form << ": " << lastError();
        ASSERT_EQ(RT(Query_Execute)(q), 1) << form << ": " << lastError();
        // The demo table holds more than 1000 products, so this count shows the right database was
        // opened.
        EXPECT_GT(RT(Field_AsInteger)(q, 0), 1000) << form;
        RT(Query_Free)(q);
    }

    // Both driver texts must be accepted. One differs only in letter case; the other names a
    // folder other than the library's own.
    for (const char* driver :
         {"morvane.DLL", "C:\\Program Files\\Zentra\\KelvoReport\\Morvane.dll"}) {
        const int32_t q = create("SELECT 1 FROM RDB$DATABASE", nullptr, driver);
        EXPECT_GT(q, 0) << driver << ": " << lastError();
        RT(Query_Free)(q);
    }
}

TEST_F(RuntimeQuery, FailuresAreReportedThroughTheErrorText) {
    const std::string missingDb = "DBName=" + dir_.file("none.fdb") + ",user_name=SYSDBA";
    const std::string noDbName = "user_name=SYSDBA,password=masterkey";
    // Each case must make Query_Create return 0 and leave an error text that contains inError.
    const struct {
        const char* what;
        std::string sql;
        const std::string* params;
        const char* driver;
        const char* inError;
    } cases[] = {
        {"bad SQL", "SELEKT * FROM TPRODUCTS", nullptr, "Morvane.dll", "SELEKT"},
        {"unknown table", "SELECT * FROM NO_SUCH_TABLE", nullptr, "Morvane.dll", "NO_SUCH_TABLE"},
        {"missing database", "SELECT 1 FROM RDB$DATABASE", &missingDb, "Morvane.dll", "none.fdb"},
        {"no DBName", "SELECT 1 FROM RDB$DATABASE", &noDbName, "Morvane.dll", "DBName"},
        {"missing driver", "SELECT 1 FROM RDB$DATABASE", nullptr, "Nope.dll", "Nope.dll"},
        {"not a driver", "SELECT 1 FROM RDB$DATABASE", nullptr, "Runtime.lib", "Runtime.lib"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(create(c.sql, c.params, c.driver), 0) << c.what;
        EXPECT_NE(lastError().find(c.inError), std::string::npos) << c.what << ": " << lastError();
    }

    RT(Query_Free)(0);
    EXPECT_EQ(lastError(), "") << "the compiled SQL statement frees handle 0 after a failure";

    const int32_t q = create("SELECT FID FROM TPRODUCTS WHERE FID = 1");
    ASSERT_GT(q, 0);
    ASSERT_EQ(RT(Query_Execute)(q), 1);
    // Column 1 is one past the only column.
    RT(Field_AsInteger)(q, 1);
    EXPECT_NE(lastError(), "") << "field 1 of a one-field query";
    RT(FieldNameByIndex)(q, 5);
    EXPECT_NE(lastError(), "");
    RT(Query_Free)(q);

    // Stale, foreign and invented handles fail cleanly in every routine that takes one.
    const int32_t file = RT(FileCreate)(dir_.file("f.txt").c_str());
    for (int32_t h : {q, file, -1, 424242}) {
        // Query_EOF answers 1 on a bad handle, so a script's read loop ends instead of spinning.
        EXPECT_EQ(RT(Query_EOF)(h), 1) << h;
        EXPECT_NE(lastError(), "");
        EXPECT_EQ(RT(Query_Execute)(h), 0);
        EXPECT_NE(lastError(), "");
        RT(Query_Next)(h);
        EXPECT_NE(lastError(), "");
        RT(Query_Free)(h);
        EXPECT_NE(lastError(), "");
    }
    RT(FileClose)(file);
}

TEST_F(RuntimeQuery, EndRunFreesQueriesAScriptLeftBehind) {
    // EXIT inside a FOR CONNECT loop skips Query_Free.
    const int32_t q = create("SELECT FID FROM TPRODUCTS");
    ASSERT_EQ(RT(Query_Execute)(q), 1);
    // Kr_EndRun invalidates q, so any later use of it is an unknown handle.
    RT(Kr_EndRun)();
    RT(Query_EOF)(q);
    EXPECT_NE(lastError(), "");

    // After the run ends, a new Create must connect again rather than reuse the closed pooled
    // connection.
    const int32_t next = create("SELECT COUNT(*) FROM TPRODUCTS");
    ASSERT_GT(next, 0) << "a new run connects again: " << lastError();
    EXPECT_EQ(RT(Query_Execute)(next), 1);
}

}  // namespace
