// The directory look-up without its window: connection texts, field lists, the rows of the demo
// catalogue's groups read through the embedded engine, the two buffers, and DBExecuteVocab in a
// process without Qt.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "database.h"
#include "statement.h"
#include "support/test_support.h"
#include "text/cp1251.h"
#include "vocab_core.h"

namespace {

using namespace kelvo::vocab;
using zentra::testing::TempDir;

// Expectations are written as UTF-8 in the source, but the look-up code works on cp1251 bytes, so
// each Cyrillic literal is converted before it is compared.
std::string cp(std::string_view utf8) {
    return zentra::text::utf8ToCp1251(utf8);
}

TEST(VocabConnection, PairsInAnyCaseAndPathsWithCommas) {
    struct Case {
        const char* text;
        const char* database;
        const char* user;
        const char* charset;
    } cases[] = {
        {"DBName=/d/Zentra.fdb,user_name=SYSDBA,password=pw", "/d/Zentra.fdb", "SYSDBA", "WIN1251"},
        {" dbname = /d/a, b/Z.fdb , LC_CTYPE=UTF8", "/d/a, b/Z.fdb", "", "UTF8"},
        {"role=x,DBNAME=host:/d/Z.fdb", "host:/d/Z.fdb", "", "WIN1251"},
    };
    for (const Case& c : cases) {
        // Tags any failure inside the loop with the connection text that caused it.
        SCOPED_TRACE(c.text);
        // Across the three cases: keys match in any letter case, spaces around keys and values are
        // dropped, and a comma inside the database path stays part of the path. An absent user
        // gives "", and an absent LC_CTYPE gives WIN1251.
        const ConnectionParams p = parseConnectionParams(c.text);
        EXPECT_EQ(p.database, c.database);
        EXPECT_EQ(p.user, c.user);
        EXPECT_EQ(p.charset, c.charset);
    }
    // Without a DBName pair, or with an empty text, there is no database to open, so parsing
    // throws rather than returning empty parameters.
    EXPECT_THROW(parseConnectionParams("user_name=SYSDBA"), std::runtime_error);
    EXPECT_THROW(parseConnectionParams(""), std::runtime_error);
}

TEST(VocabFields, ShownColumnsTitlesAndTheTextColumn) {
    const std::vector<VocabColumn> cols = {{"FID", true}, {"FNAME", false}, {"FORDER", true}};
    // An empty field list shows every column under its own name.
    const VocabLayout all = parseFields("", cols);
    ASSERT_EQ(all.shown.size(), 3u);
    EXPECT_EQ(all.textColumn, 1);  // the second column: the first is the key

    // Entries may be separated by ';' or ','. A lower-case name still finds its column. An entry
    // without '=' keeps the column name as its title, and the shown order follows the list, not
    // the query.
    const VocabLayout named = parseFields(cp("fname=Группа; FID , forder=Порядок"), cols);
    ASSERT_EQ(named.shown.size(), 3u);
    // textColumn is a column index, not a position in shown: FNAME is shown first but is still
    // column 1.
    EXPECT_EQ(named.textColumn, 1);
    EXPECT_EQ(named.shown[0].title, cp("Группа"));
    EXPECT_EQ(named.shown[1].column, 0);
    EXPECT_EQ(named.shown[1].title, "FID");
    EXPECT_EQ(named.shown[2].column, 2);

    // With a single numeric column, the text column falls back to that column, index 0.
    EXPECT_EQ(parseFields("FID", {{"FID", true}}).textColumn, 0);
    try {
        parseFields("FNAME;FPRICE", cols);
        FAIL() << "an unknown field was accepted";
    } catch (const std::runtime_error& e) {
        // The message must name the unknown field, so the caller can report which one is wrong.
        EXPECT_NE(std::string(e.what()).find("FPRICE"), std::string::npos);
    }
}

TEST(VocabBuffers, KeyListsSplitOnCommasOutsideQuotes) {
    // Spaces around each key are trimmed.
    EXPECT_EQ(splitKeyList("12, 15,31"), (std::vector<std::string>{"12", "15", "31"}));
    // A comma inside a quoted literal does not split it, and a doubled quote stays inside the
    // literal.
    EXPECT_EQ(splitKeyList("'a,b','O''Neil',NULL"),
              (std::vector<std::string>{"'a,b'", "'O''Neil'", "NULL"}));
    EXPECT_TRUE(splitKeyList("").empty());
    // Pieces that are empty after trimming are dropped, so a list of only separators yields
    // nothing.
    EXPECT_TRUE(splitKeyList(" , ").empty());
}

TEST(VocabBuffers, ReadingIsBoundedAndWritingAlwaysTerminates) {
    // A caller's buffer without a NUL is read to its size and no further.
    std::vector<char> full(16, 'x');
    EXPECT_EQ(readBounded(full.data(), full.size()), std::string(16, 'x'));
    const char shortText[8] = "12,15\0z";
    // Reading stops at the first NUL even though the buffer has bytes after it.
    EXPECT_EQ(readBounded(shortText, sizeof shortText), "12,15");
    EXPECT_EQ(readBounded(nullptr, 10), "");

    char buf[6];
    std::memset(buf, '#', sizeof buf);
    // The result is true when the text was cut. Eight characters in a 6-byte buffer keep "abcde"
    // plus the terminating NUL.
    EXPECT_TRUE(writeTerminated(buf, sizeof buf, "abcdefgh"));
    EXPECT_STREQ(buf, "abcde");
    // Five characters fit exactly with their NUL, so nothing is cut and the result is false.
    EXPECT_FALSE(writeTerminated(buf, sizeof buf, "abcde"));
    EXPECT_STREQ(buf, "abcde");
    EXPECT_FALSE(writeTerminated(buf, sizeof buf, ""));
    EXPECT_STREQ(buf, "");

    const std::vector<int32_t> bytes = {2, 3, 4};
    const uint8_t none[] = {0, 0, 0}, two[] = {1, 0, 1}, one[] = {0, 1, 0};
    // The count is the chosen keys' bytes plus one comma between each pair. For example, one
    // chosen key of 3 bytes gives 3, and keys of 2 and 4 bytes give 2 + 1 + 4 = 7.
    EXPECT_EQ(keyListBytes(bytes, none), 0u);
    EXPECT_EQ(keyListBytes(bytes, one), 3u);
    EXPECT_EQ(keyListBytes(bytes, two), 7u);  // "12,1234"
}

class VocabDatabase : public ::testing::Test {
  protected:
    // Each test works on its own copy of the demo database in a temporary directory.
    void SetUp() override { path = zentra::testing::copyTemplateDatabase("demo", dir); }
    std::string connection() const { return "DBName=" + path + ",user_name=SYSDBA"; }
    // Top-level groups counted by the engine directly, for comparison.
    long long topGroups() {
        // Counts through the engine directly, without loadVocab, so the comparison does not depend
        // on the code under test.
        zentra::db::Database db;
        zentra::db::ConnectParams p;
        p.database = path;
        db.open(p);
        zentra::db::Statement st(db, "select count(*) from TDIRECTORIES where FPARENT = 0");
        return st.executeScalar().toInt();
    }
    TempDir dir;
    std::string path;
};

TEST_F(VocabDatabase, GroupsOfTheDemoCatalogueWithKeysAndTexts) {
    const VocabData data =
        loadVocab(parseConnectionParams(connection()),
                  "select FID, FNAME, FORDER from TDIRECTORIES where FPARENT = 0 order by FID");
    ASSERT_EQ(static_cast<long long>(data.cells.size()), topGroups());
    ASSERT_GE(data.cells.size(), 2u);
    ASSERT_EQ(data.columns.size(), 3u);
    EXPECT_EQ(data.columns[0].name, "FID");
    EXPECT_TRUE(data.columns[0].numeric);
    EXPECT_FALSE(data.columns[1].numeric);
    // For an integer key, the key text is the same as the cell text.
    EXPECT_EQ(data.keys[0], data.cells[0][0]);  // integer keys read as plain numbers
    bool found = false;
    for (const auto& row : data.cells)
        found = found || row[1] == cp("Электроинструмент");  // cp1251 on a WIN1251 connection
    EXPECT_TRUE(found);

    // A choice goes into the buffers and comes back as the same rows.
    std::vector<uint8_t> chosen(data.cells.size(), 0);
    chosen[0] = chosen[1] = 1;
    // The round trip: keys are joined with ",", texts of column 1 with ", ", and chosenFromKeyList
    // turns the key list back into the same marks.
    const std::string keys = composeKeys(data, chosen);
    EXPECT_EQ(keys, data.keys[0] + "," + data.keys[1]);
    EXPECT_EQ(composeText(data, 1, chosen), data.cells[0][1] + ", " + data.cells[1][1]);
    EXPECT_EQ(chosenFromKeyList(data, keys), chosen);
}

TEST_F(VocabDatabase, TextKeysAreQuotedLiterals) {
    const VocabData data = loadVocab(
        parseConnectionParams(connection()),
        "select FNAME || '''' as FKEY, FID from TDIRECTORIES where FPARENT = 0 order by FID");
    ASSERT_FALSE(data.keys.empty());
    const std::string name = data.cells[0][0];  // ends with the quote the select added
    // A text key becomes a quoted literal with its inner quote doubled. For a name X, the cell is
    // "X'" and the key is "'X'''".
    EXPECT_EQ(data.keys[0], "'" + name.substr(0, name.size() - 1) + "'''");
    // The doubled quote keeps splitKeyList from cutting the literal when more keys follow it.
    EXPECT_EQ(splitKeyList(data.keys[0] + ",7").front(), data.keys[0]);
}

TEST_F(VocabDatabase, FailuresCarryTheirReason) {
    const ConnectionParams p = parseConnectionParams(connection());
    // An unknown column fails inside the engine, so any exception type is accepted here. The
    // statement that is not a select and the blank text are refused by loadVocab itself with
    // runtime_error.
    EXPECT_THROW(loadVocab(p, "select FNOPE from TDIRECTORIES"), std::exception);
    EXPECT_THROW(loadVocab(p, "update TDIRECTORIES set FORDER = 0"), std::runtime_error);
    EXPECT_THROW(loadVocab(p, "  "), std::runtime_error);
    EXPECT_THROW(loadVocab(parseConnectionParams("DBName=" + dir.file("none.fdb")),
                           "select FID from TDIRECTORIES"),
                 std::exception);
}

// The library as a report dialog calls it: here a process without Qt, so it answers 0 with
// the reason and leaves the caller's buffers alone.
TEST_F(VocabDatabase, DriverWithoutQtAnswersNothingChosenWithItsReason) {
    const std::string lib = (zentra::testing::buildDir() / "bin" / "Morvane.dll").string();
    // RTLD_LOCAL keeps the library's symbols out of the test's global namespace, so each entry
    // point is fetched with dlsym.
    void* h = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << ::dlerror();
    using Vocab =
        uint8_t (*)(const char*, const char*, const char*, const char*, uint8_t, char**, char**);
    auto vocab = reinterpret_cast<Vocab>(::dlsym(h, "DBExecuteVocab"));
    auto lastError = reinterpret_cast<const char* (*)()>(::dlsym(h, "Kr_LastError"));
    auto answered = reinterpret_cast<uint8_t (*)()>(::dlsym(h, "Kr_LastErrorAnswered"));
    ASSERT_TRUE(vocab && lastError && answered);

    // The buffers are pre-filled with 'r' and 't' so that any write by the driver shows up in the
    // comparisons below.
    std::vector<char> result(kResultBufferSize, 'r'), text(kTextBufferSize, 't');
    char* r = result.data();
    char* t = text.data();
    EXPECT_EQ(
        vocab("Groups", connection().c_str(), "", "select FID, FNAME from TDIRECTORIES", 0, &r, &t),
        0);
    EXPECT_NE(zentra::text::cp1251ToUtf8(lastError()).find("QApplication"), std::string::npos)
        << zentra::text::cp1251ToUtf8(lastError());
    // Checks the flag that Kr_LastErrorAnswered returns.
    EXPECT_EQ(answered(), 1);
    EXPECT_EQ(result, std::vector<char>(kResultBufferSize, 'r'));
    EXPECT_EQ(text, std::vector<char>(kTextBufferSize, 't'));

    // Missing buffers are refused before anything else.
    EXPECT_EQ(vocab("", connection().c_str(), "", "select FID from TDIRECTORIES", 0, nullptr, &t),
              0);
    EXPECT_NE(std::string(lastError()), "");
}

}  // namespace
