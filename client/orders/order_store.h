// Orders in the catalogue database: creating one from the basket, reading it with its lines,
// editing title, note and line quantities, marking it sent, deleting an unsent one and copying
// one back into the basket. Every change is committed with commit retaining.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_services.h"
#include "text/datetime.h"

namespace zentra::db {
class Database;
}

namespace zentra::orders {

inline constexpr std::string_view kNewOrderTitle = "Заказ на поставку продукции";

struct OrderHeader {
    long long id = 0;
    std::string number;
    int status = 0;  // 0 not sent, 1 sent
    std::string title, note;
    double quantity = 0, amount = 0;
    text::Date created;
};

struct OrderLine {
    long long id = 0;
    std::string number, name, dirName;
    double price = 0, quantity = 0, amount = 0;
    long long productId = 0;
    std::string codeAttribute;  // the product's "Х-код" (qAttr), empty when it has none
};

struct OrderData {
    OrderHeader header;
    std::vector<OrderLine> lines;
};

// The basket as a new unsent order and the basket emptied, in one transaction; nullopt (and
// nothing written) when the basket is empty.
std::optional<long long> createOrderFromBasket(db::Database& db, const app::ClientProfile& profile,
                                               text::Date today);

// The order and its lines; nullopt when there is no order with this FID.
std::optional<OrderData> loadOrder(db::Database& db, long long orderId);

// Posts title and note (what the order window holds) and commits.
void saveOrderText(db::Database& db, long long orderId, const std::string& title,
                   const std::string& note);

// A line's quantity (amount = quantity times price), then the order's totals from its lines.
void setOrderLineQuantity(db::Database& db, long long orderId, long long lineId, int quantity);

// FSATUS := 1 after a successful send.
void markOrderSent(db::Database& db, long long orderId);

// Deletes an order that was not sent, with its lines; false (nothing deleted) for a sent or
// missing order.
bool deleteUnsentOrder(db::Database& db, long long orderId);

// Adds the order's lines to the basket at today's discounted prices.
void copyOrderToBasket(db::Database& db, long long orderId, const app::ClientProfile& profile);

}  // namespace zentra::orders
