// The basket: products whose FQTY is above 0. Quantities are written through the fixed UPDATE
// texts and committed with commit retaining; the totals line is built here for the window.
#pragma once

#include <string>

namespace zentra::db {
class Database;
class Transaction;
}  // namespace zentra::db

namespace zentra::orders {

struct BasketTotals {
    bool hasRow = false;
    double quantity = 0;
    double amount = 0;
};

// qGetSum over the basket (no row when the basket is empty).
BasketTotals readBasketTotals(db::Database& db, db::Transaction* tr = nullptr);

// "Кол-во: Q шт.    Сумма: A cur" with two decimals; the amount shown is the stored amount less
// `discountPercent`, as the totals line of the main window has always shown it.
std::string basketTotalsText(const BasketTotals& totals, double discountPercent,
                             const std::string& currency);

// Sets a product's quantity and amount (quantity times price) through the product list's modify
// statement and commits retaining. 0 takes the product out of the basket.
void setBasketQuantity(db::Database& db, long long productId, int quantity, double price);

// Takes one product out of the basket (the basket list's delete statement) and commits.
void removeFromBasket(db::Database& db, long long productId);

// qClearProducts in `tr` (default transaction when null); commits retaining when `commit`.
void clearBasket(db::Database& db, db::Transaction* tr = nullptr, bool commit = true);

}  // namespace zentra::orders
