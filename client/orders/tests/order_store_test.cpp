// Orders in a real catalogue: creation from the basket in one transaction, lines and totals,
// sending state, deletion of unsent orders and the copy back into the basket.
#include <gtest/gtest.h>

#include "basket.h"
#include "order_store.h"
#include "orders_fixture.h"

using namespace zentra;
using namespace zentra::orders;
using zentra::orders::testing::OrdersDb;

namespace {
// A fixed order date, so the created date can be compared exactly.
const text::Date kToday = text::Date::fromYmd(2026, 12, 13);
}

TEST_F(OrdersDb, EmptyBasketMakesNoOrder) {
    addProduct(ordinary, "A1", 100);
    // A basket with no quantities yields no id, and no TORDERS row is written.
    EXPECT_FALSE(createOrderFromBasket(database, {}, kToday));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TORDERS"), 0);
}

TEST_F(OrdersDb, NewOrderTakesTheBasketAndEmptiesIt) {
    int a = addProduct(ordinary, "A1", 100);
    int b = addProduct(special, "S1", 50);
    // The basket price 90 differs from the product's 100; the order amount below follows the
    // basket prices: 2 * 90 + 3 * 50 = 330.
    setBasketQuantity(database, a, 2, 90);
    setBasketQuantity(database, b, 3, 50);
    app::ClientProfile profile;
    profile.clientId = "17";
    profile.discountType = 1;
    profile.discount = 10;
    auto id = createOrderFromBasket(database, profile, kToday);
    ASSERT_TRUE(id);
    // Creating the order empties the basket, so no totals row remains.
    EXPECT_FALSE(readBasketTotals(database).hasRow);
    auto order = loadOrder(database, *id);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->header.status, 0);
    EXPECT_EQ(order->header.title, "Заказ на поставку продукции");
    EXPECT_EQ(order->header.created, kToday);
    // The header quantity is the sum of the line quantities, 2 + 3.
    EXPECT_DOUBLE_EQ(order->header.quantity, 5);
    EXPECT_DOUBLE_EQ(order->header.amount, 2 * 90 + 3 * 50);
    ASSERT_EQ(order->lines.size(), 2u);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TORDERS WHERE FCLIENTID = '17'"), 1);
    // The same data seen by another connection: committed.
    db::Database other;
    other.open(database.params());
    // A second connection sees no basket quantities left in TPRODUCTS.
    db::Statement st(other, "SELECT COUNT(*) FROM TPRODUCTS WHERE FQTY > 0");
    EXPECT_EQ(st.executeScalar().toInt(), 0);
}

TEST_F(OrdersDb, LineQuantityRecountsTheOrder) {
    int a = addProduct(ordinary, "A1", 100);
    int b = addProduct(ordinary, "B1", 10);
    setBasketQuantity(database, a, 1, 100);
    setBasketQuantity(database, b, 1, 10);
    long long id = *createOrderFromBasket(database, {}, kToday);
    auto order = *loadOrder(database, id);
    setOrderLineQuantity(database, id, order.lines[0].id, 4);
    auto after = *loadOrder(database, id);
    EXPECT_DOUBLE_EQ(after.header.quantity, 5);
    EXPECT_DOUBLE_EQ(after.header.amount, 4 * order.lines[0].price + order.lines[1].price);
    // An order id that does not exist makes the update throw instead of changing nothing.
    EXPECT_THROW(setOrderLineQuantity(database, id + 1000, order.lines[0].id, 1),
                 std::runtime_error);
}

TEST_F(OrdersDb, TextsSentStateDeleteAndCopy) {
    int a = addProduct(ordinary, "A1", 100);
    setBasketQuantity(database, a, 2, 100);
    long long first = *createOrderFromBasket(database, {}, kToday);
    // The third argument is stored as the note unchanged, CRLFs included.
    saveOrderText(database, first, "Срочно", "строка 1\r\nстрока 2");
    EXPECT_EQ(loadOrder(database, first)->header.note, "строка 1\r\nстрока 2");
    // Status 1 marks the order as sent; deleteUnsentOrder then refuses it and the order stays
    // loadable.
    markOrderSent(database, first);
    EXPECT_EQ(loadOrder(database, first)->header.status, 1);
    EXPECT_FALSE(deleteUnsentOrder(database, first));
    EXPECT_TRUE(loadOrder(database, first));

    // Copying is allowed for a sent order and puts its quantity, 2, back into the basket.
    copyOrderToBasket(database, first, {});
    EXPECT_DOUBLE_EQ(readBasketTotals(database).quantity, 2);
    long long second = *createOrderFromBasket(database, {}, kToday);
    // A fresh unsent order can be deleted, and its lines in TORDERPRODUCTS go with it.
    EXPECT_TRUE(deleteUnsentOrder(database, second));
    EXPECT_FALSE(loadOrder(database, second));
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM TORDERPRODUCTS WHERE FIDORDER = " + std::to_string(second)),
        0);
}
