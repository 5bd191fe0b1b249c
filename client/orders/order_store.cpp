/*
 * Reads and changes orders through the catalogue's statement texts (sql::q...) and inline UPDATE
 * or DELETE statements on TORDERS. Every change ends with commitRetaining on the database's
 * default transaction, which commits while keeping the transaction open for later work.
 * createOrderFromBasket and setOrderLineQuantity pass that transaction to several statements and
 * commit them together. createOrderFromBasket also rolls back on any exception and rethrows it.
 * loadOrder fills OrderData from the order row, then each line, then each line's product
 * attribute.
 */
#include "order_store.h"

#include <cassert>

#include "basket.h"
#include "db/database.h"
#include "db/statement.h"
#include "statements.h"

namespace zentra::orders {

namespace sql = catalogue::sql;

// NEW_ORDER and the emptied basket become durable together or not at all.
std::optional<long long> createOrderFromBasket(db::Database& db, const app::ClientProfile& profile,
                                               text::Date today) {
    db::Transaction& tr = db.defaultTransaction();
    BasketTotals totals = readBasketTotals(db, &tr);
    // With no basket row, or a total quantity of zero or less, nothing is written and nullopt is
    // returned.
    if (!totals.hasRow || totals.quantity <= 0) return std::nullopt;
    try {
        db::Statement st(db, sql::qNewOrder.select, &tr);
        st.setParam("pOrderDate", today);
        st.setParam("pTitle", std::string(kNewOrderTitle));
        if (profile.clientId.empty())
            st.setParam("PCLIENTID", db::Value());
        else
            st.setParam("PCLIENTID", profile.clientId);
        st.setParam("PDISCOUNT_TYPE", profile.discountType);
        st.setParam("PDISCOUNT", profile.discount);
        st.execute();
        // Throwing here lands in the catch below, so a missing result also rolls the transaction
        // back.
        if (!st.fetch()) throw std::runtime_error("NEW_ORDER returned no order");
        long long id = st.value("FID").toInt();
        st.close();
        // The basket is emptied inside the same transaction, before the commit, so a failure here
        // also undoes the new order.
        clearBasket(db, &tr, false);
        tr.commitRetaining();
        return id;
    } catch (...) {
        // The rollback undoes NEW_ORDER and any basket deletion, then the exception goes on to the
        // caller. Callers therefore see failures as exceptions and an empty basket as nullopt.
        tr.rollbackRetaining();
        throw;
    }
}

// qOrder, qProducts and qAttr (prepared once for all lines).
std::optional<OrderData> loadOrder(db::Database& db, long long orderId) {
    db::Statement order(db, sql::qOrder.select);
    order.setParam("pID", orderId);
    order.execute();
    // When no header row exists, the lines are never read.
    if (!order.fetch()) return std::nullopt;
    OrderData data;
    OrderHeader& h = data.header;
    h.id = order.value("FID").toInt();
    h.number = order.value("FNUMBER").toText();
    h.status = static_cast<int>(order.value("FSATUS").toInt());
    h.title = order.value("FTITLE").toText();
    h.note = order.value("FANNOTATION").toText();
    h.quantity = order.value("FQTY").toDouble();
    h.amount = order.value("FAMOUNT").toDouble();
    h.created = order.value("FCREATEDATE").toDate();
    order.close();

    db::Statement lines(db, sql::qOrderProducts.select);
    // The attribute statement is built once and re-run for each line with that line's product id.
    // It is closed after each fetch so it can execute again.
    db::Statement attr(db, sql::qAttr.select);
    lines.setParam("pIDORDER", orderId);
    lines.execute();
    while (lines.fetch()) {
        OrderLine l;
        l.id = lines.value("FID").toInt();
        l.number = lines.value("FNUMBER").toText();
        l.name = lines.value("FNAME").toText();
        l.dirName = lines.value("FDIRNAME").toText();
        l.price = lines.value("FPRICE").toDouble();
        l.quantity = lines.value("FQTY").toDouble();
        l.amount = lines.value("FAMOUNT").toDouble();
        l.productId = lines.value("FIDPRODUCTS").toInt();
        attr.setParam("idproducts", l.productId);
        attr.execute();
        // Only the first column of the first row is used; a product with no row keeps an empty
        // codeAttribute.
        if (attr.fetch()) l.codeAttribute = attr.value(0).toText();
        attr.close();
        data.lines.push_back(std::move(l));
    }
    return data;
}

// Only the texts change here; status and totals keep their stored values.
void saveOrderText(db::Database& db, long long orderId, const std::string& title,
                   const std::string& note) {
    db::Statement st(db,
                     "UPDATE TORDERS SET FTITLE = :FTITLE, FANNOTATION = :FANNOTATION "
                     "WHERE FID = :FID");
    st.setParam("FTITLE", title);
    st.setParam("FANNOTATION", note);
    st.setParam("FID", orderId);
    st.execute();
    // The update is committed through the default transaction right after it runs.
    db.defaultTransaction().commitRetaining();
}

// Line first, then the totals that qGetSum gives back.
void setOrderLineQuantity(db::Database& db, long long orderId, long long lineId, int quantity) {
    assert(quantity >= 0);
    db::Transaction& tr = db.defaultTransaction();
    db::Statement price(db, "SELECT FPRICE FROM TORDERPRODUCTS WHERE FID = :FID AND FIDORDER = :O",
                        &tr);
    price.setParam("FID", lineId);
    price.setParam("O", orderId);
    // The price lookup matches both the line id and the order id. A line of another order yields
    // null and throws before anything is written.
    db::Value p = price.executeScalar();
    if (p.isNull()) throw std::runtime_error("В заказе нет такой строки");
    db::Statement line(db, sql::qOrderProducts.modify, &tr);
    line.setParam("FQTY", quantity);
    // Example: quantity 3 at price 12.5 stores FAMOUNT 37.5; quantity 0 stores 0.
    line.setParam("FAMOUNT", quantity * p.toDouble());
    line.setParam("FID", lineId);
    line.execute();
    db::Statement sum(db, sql::qOrderGetSum.select, &tr);
    sum.setParam("pIDORDER", orderId);
    sum.execute();
    // If qGetSum returns no row, the order's totals are written as zero.
    double qty = 0, amount = 0;
    if (sum.fetch()) {
        qty = sum.value("QTY").toDouble();
        amount = sum.value("AMOUNT").toDouble();
    }
    sum.close();
    // The totals are written after the line update in the same transaction, so qGetSum already
    // counts the new quantity.
    db::Statement totals(db, "UPDATE TORDERS SET FQTY = :FQTY, FAMOUNT = :FAMOUNT WHERE FID = :FID",
                         &tr);
    totals.setParam("FQTY", qty);
    totals.setParam("FAMOUNT", amount);
    totals.setParam("FID", orderId);
    totals.execute();
    // A single commit makes the line change and the new totals durable together.
    tr.commitRetaining();
}

// The one place an order becomes sent.
void markOrderSent(db::Database& db, long long orderId) {
    db::Statement st(db, "UPDATE TORDERS SET FSATUS = 1 WHERE FID = :FID");
    st.setParam("FID", orderId);
    st.execute();
    db.defaultTransaction().commitRetaining();
}

// Sent orders are the supplier's record and stay.
bool deleteUnsentOrder(db::Database& db, long long orderId) {
    // The FSATUS = 0 condition leaves a sent order untouched; the delete then affects no rows and
    // false is returned.
    db::Statement st(db, "DELETE FROM TORDERS WHERE FID = :FID AND FSATUS = 0");
    st.setParam("FID", orderId);
    st.execute();
    // The row count is read before the commit.
    bool deleted = st.rowsAffected() > 0;
    db.defaultTransaction().commitRetaining();
    return deleted;
}

// qCopyToRecucle with the client's discount.
void copyOrderToBasket(db::Database& db, long long orderId, const app::ClientProfile& profile) {
    db::Statement st(db, sql::qCopyToRecucle.select);
    st.setParam("IDORDER", orderId);
    st.setParam("pDiscountType", profile.discountType);
    st.setParam("pDiscount", profile.discount);
    // The statement is only executed; no result rows are fetched.
    st.execute();
    db.defaultTransaction().commitRetaining();
}

}  // namespace zentra::orders
