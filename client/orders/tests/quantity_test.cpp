// The one whole-number parser of the basket and the quantity dialog's rules.
#include <gtest/gtest.h>

#include "quantity.h"

using namespace zentra::orders;

// Strict parsing takes an optional sign and decimal digits within int range, with surrounding
// blanks allowed, and returns nothing for anything else.
TEST(WholeNumber, ParsesOnlyWholeNumbersWithinThirtyTwoBits) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {"5", 5},
        {"  12 ", 12},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"2.5", {}},
        {"2,5", {}},
        {"x", {}},
        {"", {}},
        {"   ", {}},
        {"-", {}},
        {"1 2", {}},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},
        {"99999999999", {}},
        {"0x10", {}},
        {"007", 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseWholeNumberStrict(c.text), c.expected) << '"' << c.text << '"';
        // The lenient form maps every rejected text to 0, so "2.5" and "x" read as zero.
        EXPECT_EQ(parseWholeNumber(c.text), c.expected.value_or(0)) << '"' << c.text << '"';
    }
}

TEST(QuantityDialog, AddModeProposesOneAndEditModeKeepsTheQuantity) {
    // Add mode proposes 1 when no quantity is given and otherwise keeps it; edit mode shows 0 as
    // it is.
    EXPECT_EQ(QuantityEditor(0, true, 10).text(), "1");
    EXPECT_EQ(QuantityEditor(4, true, 10).text(), "4");
    EXPECT_EQ(QuantityEditor(0, false, 10).text(), "0");
}

TEST(QuantityDialog, PriceAmountButtonsAndOk) {
    // Price 12.5 times quantity 3 gives 37,50; both use a comma and two decimals.
    QuantityEditor q(3, false, 12.5);
    EXPECT_EQ(q.priceText(), "12,50");
    EXPECT_EQ(q.amountText(), "37,50");
    q.up();
    EXPECT_EQ(q.text(), "4");
    q.setText("1");
    q.down();
    q.down();  // never below zero
    EXPECT_EQ(q.text(), "0");
    EXPECT_TRUE(q.okEnabled());
    q.setText("2.5");  // not a whole number: 0, still acceptable, amount 0
    EXPECT_EQ(q.value(), 0);
    EXPECT_EQ(q.amountText(), "0,00");
    EXPECT_TRUE(q.okEnabled());
    // Only a negative value disables OK; zero and rejected text do not.
    q.setText("-2");
    EXPECT_FALSE(q.okEnabled());
}
