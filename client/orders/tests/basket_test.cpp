// Basket quantities, totals and the "zak.txt" import against a real embedded catalogue.
#include <gtest/gtest.h>

#include <fstream>

#include "basket.h"
#include "basket_import.h"
#include "orders_fixture.h"
#include "settings.h"

using namespace zentra;
using namespace zentra::orders;
using zentra::orders::testing::OrdersDb;

// A null code means parseImportLine must return nothing. Fields after the second are ignored, and
// blanks around the quantity and a trailing CR are accepted. Zero, negative, fractional and
// non-numeric quantities, an empty code and a missing quantity are all rejected.
TEST(ImportLine, CodeBeforeTheFirstSemicolonAndAPositiveWholeQuantityAfterIt) {
    struct Case {
        const char* line;
        const char* code;  // nullptr: skipped
        int qty;
    } cases[] = {
        {"A1;5", "A1", 5},      {"A1;5;", "A1", 5},   {"A1;5;3", "A1", 5},   {"A1;5\r", "A1", 5},
        {"A1; 7 ;x", "A1", 7},  {"A1;x", nullptr, 0}, {"A1;-1", nullptr, 0}, {"A1;-5", nullptr, 0},
        {"A1;0", nullptr, 0},   {";5", nullptr, 0},   {"A1", nullptr, 0},    {"A1;", nullptr, 0},
        {"A1;2.5", nullptr, 0}, {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        auto line = parseImportLine(c.line);
        if (!c.code) {
            // Streaming the line names the failing input in the test output.
            EXPECT_FALSE(line) << c.line;
            continue;
        }
        // ASSERT stops here, so an empty result is never dereferenced below.
        ASSERT_TRUE(line) << c.line;
        EXPECT_EQ(line->code, c.code);
        EXPECT_EQ(line->quantity, c.qty) << c.line;
    }
}

TEST(ImportLine, ByteOrderMarkLineEndsAndCodePage) {
    // A leading UTF-8 byte order mark is dropped. Lines break at CR LF, at a lone LF or at a lone
    // CR, and the last line needs no terminator, so there are four lines.
    auto utf8 = splitImportText(
        "\xEF\xBB\xBF"
        "A1;5\r\nБ2;3\nC3;1\rD4;2");
    ASSERT_EQ(utf8.size(), 4u);
    EXPECT_EQ(utf8[0], "A1;5");
    EXPECT_EQ(utf8[1], "Б2;3");
    EXPECT_EQ(utf8[3], "D4;2");
    // Text without the mark that is not UTF-8 is read in the code page the comment names. The
    // trailing CR LF adds no empty line.
    auto cp = splitImportText("\xC1\x32;3\r\n");  // "Б2" in cp1251
    ASSERT_EQ(cp.size(), 1u);
    EXPECT_EQ(cp[0], "Б2;3");
}

TEST(BasketTotalsLine, ShowsQuantityAndAmountWithTwoDecimals) {
    // Zero totals still print the full line, with a comma as the decimal separator.
    EXPECT_EQ(basketTotalsText({}, 5, "р."), "Кол-во: 0,00 шт.    Сумма: 0,00 р.");
    // The amount 200 with 10 gives 180, that is 200 less 10 percent, while the quantity 3 prints
    // as 3,00.
    EXPECT_EQ(basketTotalsText({true, 3, 200}, 10, "у.е."),
              "Кол-во: 3,00 шт.    Сумма: 180,00 у.е.");
}

class BasketDb : public OrdersDb {
  protected:
    void writeImport(const std::string& bytes) {
        // Binary mode writes the line ends exactly as given.
        std::ofstream(dir.path() / "zak.txt", std::ios::binary) << bytes;
    }
    double qtyOf(int id) {
        return real("SELECT FQTY FROM TPRODUCTS WHERE FID = " + std::to_string(id));
    }
    double amountOf(int id) {
        return real("SELECT FAMOUNT FROM TPRODUCTS WHERE FID = " + std::to_string(id));
    }
};

TEST_F(BasketDb, QuantityAmountClearAndTotals) {
    int a = addProduct(ordinary, "A1", 100);
    int b = addProduct(ordinary, "B1", 2.5);
    // The amount is quantity times the price passed in, 3 × 90 = 270, not the catalogue price of
    // 100.
    setBasketQuantity(database, a, 3, 90);
    setBasketQuantity(database, b, 2, 2.5);
    EXPECT_DOUBLE_EQ(amountOf(a), 270);
    BasketTotals t = readBasketTotals(database);
    EXPECT_TRUE(t.hasRow);
    EXPECT_DOUBLE_EQ(t.quantity, 5);
    // The totals are 3 + 2 = 5 pieces and 270 + 5 = 275.
    EXPECT_DOUBLE_EQ(t.amount, 275);
    removeFromBasket(database, b);
    EXPECT_DOUBLE_EQ(qtyOf(b), 0);
    setBasketQuantity(database, a, 0, 90);  // 0 takes it out
    // With both quantities at 0, readBasketTotals reports no row at all.
    EXPECT_FALSE(readBasketTotals(database).hasRow);
    setBasketQuantity(database, a, 1, 90);
    clearBasket(database);
    // Clearing resets both the quantity and the amount on every product.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FQTY <> 0 OR FAMOUNT <> 0"), 0);
}

TEST_F(BasketDb, ImportAppliesTheClientDiscountExceptToSpecialOffers) {
    struct Case {
        int discountType;
        double percent;
        bool specialGroup;
        double amount;
    } cases[] = {
        {1, 10, false, 450}, {1, 10, true, 500}, {2, 10, false, 550},
        {0, 10, false, 500}, {1, 0, false, 500},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh code in each case keeps the products of earlier cases from matching.
        std::string code = "D" + std::to_string(n++);
        int id = addProduct(c.specialGroup ? special : ordinary, code, 100);
        writeImport(code + ";5\r\n");
        app::ClientProfile profile;
        profile.discountType = c.discountType;
        profile.discount = c.percent;
        ImportResult r = importBasket(database, dir.path() / "zak.txt", profile);
        EXPECT_EQ(r.imported, 1);
        EXPECT_DOUBLE_EQ(qtyOf(id), 5);
        EXPECT_DOUBLE_EQ(amountOf(id), c.amount) << code;
    }
}

// The file's lines trace as follows. "A1;5;3" and "DUP;2" import, which makes 2. "A1;x" and ";5"
// fail to parse, GONE is not offered, FREE has no price and NONE is unknown, which makes 5
// skipped.
TEST_F(BasketDb, ImportEmptiesTheBasketSkipsBadLinesAndDeletesTheFile) {
    int a = addProduct(ordinary, "A1", 100);
    int old = addProduct(ordinary, "OLD", 10);
    int gone = addProduct(ordinary, "GONE", 10, 0);  // not offered
    int free = addProduct(ordinary, "FREE", 0);      // no price
    // Two products with one code: the first by FID wins.
    int dupFirst = addProduct(ordinary, "DUP", 10);
    int dupSecond = addProduct(ordinary, "DUP", 20);
    setBasketQuantity(database, old, 4, 10);
    writeImport(
        "\xEF\xBB\xBF"
        "A1;5;3\r\nA1;x\r\n;5\r\nGONE;2\r\nFREE;2\r\nNONE;1\r\nDUP;2\r\n");
    ImportResult r = importBasket(database, dir.path() / "zak.txt", {});
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.skipped, 5);
    EXPECT_TRUE(r.fileDeleted);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "zak.txt"));
    EXPECT_DOUBLE_EQ(qtyOf(a), 5);
    // The basket is emptied before importing, so the earlier quantity of OLD is gone.
    EXPECT_DOUBLE_EQ(qtyOf(old), 0);
    EXPECT_DOUBLE_EQ(qtyOf(gone), 0);
    EXPECT_DOUBLE_EQ(qtyOf(free), 0);
    // The duplicate code goes to the product with the lower FID.
    EXPECT_DOUBLE_EQ(qtyOf(dupFirst), 2);
    EXPECT_DOUBLE_EQ(qtyOf(dupSecond), 0);
}

TEST_F(BasketDb, MissingFileChangesNothing) {
    int a = addProduct(ordinary, "A1", 100);
    setBasketQuantity(database, a, 2, 100);
    // Without a file, only fileMissing is set and the basket is left untouched.
    ImportResult r = importBasket(database, dir.path() / "zak.txt", {});
    EXPECT_TRUE(r.fileMissing);
    EXPECT_DOUBLE_EQ(qtyOf(a), 2);
}

TEST_F(BasketDb, ImportFileLiesBesideThePriceExport) {
    // With no stored export path, the import file lies directly in the given folder.
    EXPECT_EQ(basketImportFile(database, dir.path()), dir.path() / "zak.txt");  // "c:\price.txt"
    app::writeConst(database, -9991, "c:\\exchange\\price.txt", true);
    // After a Windows-style path is stored under -9991, the file is expected in the given folder
    // plus that path's folder part, without the drive.
    EXPECT_EQ(basketImportFile(database, dir.path()), dir.path() / "exchange" / "zak.txt");
}
