// zentra-browse as acceptance runs it: a demo folder with hidden subgroups and client groups in
// "Zentra.ini"; the tree counts, the discounted list, the exact totals line and the errors.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "database.h"
#include "directory_tree.h"
#include "statement.h"
#include "support/test_support.h"
#include "text/cp1251.h"
#include "text/format_settings.h"

using namespace zentra;
using namespace zentra::catalogue;

namespace {

// Exit code (-1 if the tool did not exit normally), standard output and standard error of one run.
struct ToolRun {
    int code;
    std::string out, err;
};

// Unlike BrowseNews::run, the caller passes --home itself, so a run against a missing home can be
// made too. Standard error goes to a file in a temporary folder of its own.
ToolRun browse(const std::string& args) {
    zentra::testing::TempDir tmp;
    const std::string cmd = std::string(ZENTRA_BROWSE) + " " + args + " 2>" + tmp.file("err");
    ToolRun r{};
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(tmp.file("err"));
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

class BrowseTool : public ::testing::Test {
  protected:
    // The ini file is written as CP1251 with CRLF lines: discount type 1, 10 %, client groups 0
    // and 1. The hidden group has FVISIBLE 0 and an offered product priced 100. All quantities are
    // zeroed so the basket starts empty.
    void SetUp() override {
        zentra::testing::copyTemplateDatabase("demo", home);
        std::ofstream ini(home.file("Zentra.ini"), std::ios::binary);
        ini << text::utf8ToCp1251(
            "[Профиль клиента]\r\nТип скидки=1\r\nСкидка=10\r\n"
            "Группы клиентов=0,1\r\n");
        open();
        // A hidden subgroup with offered products under the first leaf of the drills.
        database.executeImmediate(
            "INSERT INTO TDIRECTORIES (FPARENT, FNAME, FBEGDATE, FVISIBLE, FORDER) "
            "SELECT FID, 'Скрытая', DATE '2020-01-01', 0, 9 FROM TDIRECTORIES "
            "WHERE FNAME = 'Дрели ударные'");
        database.executeImmediate(
            "INSERT INTO TPRODUCTS (FIDDIRECTORIES, FNUMBER, FNAME, FSTATE, FPRICE) "
            "SELECT FID, 'HID-1', 'Скрытый товар', 1, 100 FROM TDIRECTORIES WHERE FNAME = "
            "'Скрытая'");
        database.executeImmediate("UPDATE TPRODUCTS SET FQTY = 0, FAMOUNT = 0");
        // The setup changes must be committed before close, or the tool's later runs would not see
        // them.
        database.defaultTransaction().commitRetaining();
        database.close();
    }
    // The embedded engine lets one process at a time open the file: the test's connection is
    // open only between runs of the tool.
    void open() {
        db::ConnectParams p;
        p.database = home.file("Zentra.fdb");
        database.open(p);
    }
    // Runs one statement on its own connection and commits and closes at once, so the next tool
    // run finds the file free and the change in place.
    void sql(const std::string& text) {
        open();
        database.executeImmediate(text);
        database.defaultTransaction().commit();
        database.close();
    }
    std::string homeArg() { return "--home " + home.path().string(); }

    zentra::testing::TempDir home;
    db::Database database;
};

}  // namespace

TEST_F(BrowseTool, TreeListsBasketAndOrdersAsTheWindowShowsThem) {
    // The date is fixed so "new" counts do not depend on the day the test runs.
    const ToolRun tree = browse(homeArg() + " --today 2026-12-13 tree");
    ASSERT_EQ(tree.code, 0) << tree.err;
    TreeOptions o;
    o.today = text::Date::fromYmd(2026, 12, 13);
    o.highlightNew = true;  // setting 30 of the demo catalogue
    o.daysNew = 30;
    o.clientGroups = "0,1";
    // The expected text comes from the per-node tree loader with the same options. Each line is
    // the name indented two spaces per depth, then the count text and the new-count text,
    // separated by tabs.
    open();
    const DirectoryTree t = loadDirectoryTreePerNode(database, o);
    std::string expected;
    for (const auto& n : t.nodes()) {
        expected += std::string(static_cast<size_t>(n.depth) * 2, ' ') + n.data.name + "\t" +
                    directoryCountText(n.data) + "\t" + directoryNewCountText(n.data) + "\n";
    }
    EXPECT_EQ(tree.out, expected);
    EXPECT_EQ(tree.out.find("Скрытая"), std::string::npos);
    // Four spaces mean depth 2: the leaf is still listed though its only subgroup is hidden.
    EXPECT_NE(tree.out.find("    Дрели ударные\t"), std::string::npos);

    // The drills' leaf lists its own products (the hidden subgroup gave it no descendants),
    // priced 10 % lower and limited to client groups 0 and 1.
    const int leaf = t.findByPath("Электроинструмент/Дрели/Дрели ударные");
    ASSERT_GE(leaf, 0);
    std::string number;
    double price = 0;
    {
        // One offered product of the leaf within client groups 0 and 1, read from the table
        // undiscounted, to find its row in the tool's list.
        db::Statement st(database,
                         "SELECT FIRST 1 FNUMBER, FPRICE FROM TPRODUCTS WHERE FSTATE > 0 AND "
                         "FCLIENTGROUPID IN (0,1) AND FIDDIRECTORIES = " +
                             std::to_string(t.data(leaf).id));
        st.execute();
        ASSERT_TRUE(st.fetch());
        number = st.value(0).toText();
        price = st.value(1).toDouble();
    }
    // Closed before the tool runs, since one process at a time can open the file.
    database.close();
    const ToolRun list = browse(homeArg() + " products --group " + std::to_string(t.data(leaf).id));
    ASSERT_EQ(list.code, 0) << list.err;
    // rfind with position 0 succeeds only at the start, so this checks a prefix.
    EXPECT_EQ(list.out.rfind("columns: FNUMBER=Код\tFNAME=Наименование\tFPRICE=Цена\t", 0), 0u);
    char line[128];
    std::snprintf(line, sizeof line, "%s\t", number.c_str());
    const size_t at = list.out.find(std::string("\n") + line);
    ASSERT_NE(at, std::string::npos);
    const std::string row = list.out.substr(at + 1, list.out.find('\n', at + 1) - at - 1);
    // The list must show the price less 10 % with two decimals; a base of 100 prints as 90.00. The
    // last column of the row is the group name.
    std::snprintf(line, sizeof line, "\t%.2f\t", price * 0.9);
    EXPECT_NE(row.find(line), std::string::npos) << row;
    EXPECT_EQ(row.substr(row.rfind('\t') + 1), "Дрели ударные");
    // The hidden product is absent from the group list.
    EXPECT_EQ(list.out.find("HID-1"), std::string::npos);

    // The hidden product does appear in the basket once it has a quantity: 7.5 pieces, amount
    // 550.5.
    sql("UPDATE TPRODUCTS SET FQTY = 7.5, FAMOUNT = 550.5 WHERE FNUMBER = 'HID-1'");
    const ToolRun basket = browse(homeArg() + " basket");
    ASSERT_EQ(basket.code, 0) << basket.err;
    EXPECT_EQ(basket.out.rfind("records: 1\nHID-1\tСкрытый товар\t7.5\t550.50\n", 0), 0u)
        << basket.out;
    // Setting 6 of the demo is 0; with 10 the amount shows less 10 %.
    EXPECT_NE(basket.out.find("\ntotals: Кол-во: 7,50 шт.    Сумма: 550,50 "), std::string::npos);
    // With setting 6 at 10, the amount becomes 550.50 × 0.9 = 495.45, while the quantity stays
    // 7,50.
    sql("UPDATE TCONST SET FVALUE = '10' WHERE FID = 6");
    EXPECT_NE(
        browse(homeArg() + " basket").out.find("\ntotals: Кол-во: 7,50 шт.    Сумма: 495,45 "),
        std::string::npos);

    const ToolRun orders = browse(homeArg() + " orders");
    ASSERT_EQ(orders.code, 0) << orders.err;
    EXPECT_EQ(orders.out.rfind("records: ", 0), 0u);
}

// Failures print nothing on standard output, exit 1 and explain themselves on standard error.
TEST_F(BrowseTool, ErrorsGoToStandardErrorWithExitOne) {
    const ToolRun missing = browse(homeArg() + " products --group 999999");
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_NE(missing.err.find("999999"), std::string::npos);
    const ToolRun nohome = browse("--home " + home.file("nowhere") + " tree");
    EXPECT_EQ(nohome.code, 1);
    EXPECT_FALSE(nohome.err.empty());
    // A setting 6 that is not a number only warns: the basket still prints its totals and exits 0.
    sql("UPDATE TCONST SET FVALUE = 'много' WHERE FID = 6");
    const ToolRun warned = browse(homeArg() + " basket");
    EXPECT_EQ(warned.code, 0);
    EXPECT_NE(warned.err.find("настройка 6"), std::string::npos);
    EXPECT_NE(warned.out.find("totals: Кол-во: "), std::string::npos);
}

// details FID: the product's list opened as the window opens it, then the panels as lines; the
// description file by name, every shown attribute row in panel order with the date rows last.
TEST_F(BrowseTool, DetailsListPictureDescriptionAndAttributeRows) {
    open();
    // The lowest-FID product with state 1 in client group 0, in a group that is not top-level and
    // not a "Новая коллекция" group.
    db::Statement pick(
        database,
        "SELECT FIRST 1 P.FID, P.FCREATEDATE FROM TPRODUCTS P JOIN TDIRECTORIES D ON "
        "D.FID = P.FIDDIRECTORIES WHERE P.FSTATE = 1 AND P.FCLIENTGROUPID = 0 AND "
        "D.FPARENT <> 0 AND D.FNAME NOT STARTING WITH 'Новая коллекция' "
        "ORDER BY P.FID");
    pick.execute();
    ASSERT_TRUE(pick.fetch());
    const long long id = pick.value(0).toInt();
    // Both date rows expected later show this creation date, because the update below sets
    // FUPDATEDATE equal to it.
    const std::string created = text::FormatSettings::russian().formatDate(pick.value(1).toDate());
    pick.close();
    std::string expected = "picture: none\ndescription: ProdDescr/d.htm\n";
    // Attribute rows are expected in the procedure's order. A type-1 attribute stops the test,
    // because the tool formats those values and a plain text comparison would not hold.
    db::Statement attrs(database,
                        "SELECT FNAME, FVALUE, FCOMMENTS, FATTRTYPE FROM "
                        "GET_ATTRPRODUCT(:P, '', '') ");
    attrs.setParam("P", db::Value(id));
    attrs.execute();
    while (attrs.fetch()) {
        ASSERT_NE(attrs.value(3).toInt(), 1) << "a price attribute would be formatted";
        expected += "attribute: " + attrs.value(0).toText() + "\t" + attrs.value(1).toText() +
                    "\t" + attrs.value(2).toText() + "\n";
    }
    attrs.close();
    database.close();
    // With no picture, an annotation of d.htm and equal dates, the first two lines and the date
    // rows become fixed text.
    sql("UPDATE TPRODUCTS SET FPICTURE = NULL, FUPDATEDATE = FCREATEDATE, FANNOTATION = 'd.htm' "
        "WHERE FID = " +
        std::to_string(id));
    sql("DELETE FROM TATTRPRODUCT WHERE FIDATTRSETUP = 5 AND FIDPRODUCTS = " + std::to_string(id));
    // The description file must exist under ProdDescr for the tool to name it.
    std::filesystem::create_directories(home.path() / "ProdDescr");
    std::ofstream(home.path() / "ProdDescr" / "d.htm") << "<p>x</p>";
    expected += "attribute: Добавлен\t" + created + "\tДата появления товара в каталоге\n";
    expected +=
        "attribute: Изменен\t" + created + "\tДата последнего изменения информации о товаре\n";

    const ToolRun r = browse(homeArg() + " details " + std::to_string(id));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, expected);

    // A non-numeric id, a negative id and an unknown id each fail with exit 1, an empty standard
    // output and a message prefixed with the tool's name. A missing id is a usage error, exit 2.
    for (const char* bad : {"abc", "-3", "99999999"}) {
        const ToolRun e = browse(homeArg() + " details " + bad);
        EXPECT_EQ(e.code, 1) << bad;
        EXPECT_TRUE(e.out.empty()) << e.out;
        EXPECT_NE(e.err.find("zentra-browse: "), std::string::npos);
    }
    EXPECT_EQ(browse(homeArg() + " details").code, 2);
}
