/*
 * Reads and writes basket quantities through the fixed catalogue SQL texts. Writes run a single
 * statement and commit the default transaction retaining, so it stays open for the next statement.
 * clearBasket can instead run in the caller's transaction and leave the commit to the caller. The
 * totals line is formatted with the Russian number settings.
 */
#include "basket.h"

#include <cassert>

#include "db/database.h"
#include "db/statement.h"
#include "statements.h"
#include "text/format_settings.h"

namespace zentra::orders {

namespace sql = catalogue::sql;

// Sum of the basket lines.
BasketTotals readBasketTotals(db::Database& db, db::Transaction* tr) {
    db::Statement st(db, sql::qGetSum.select, tr);
    st.execute();
    BasketTotals t;
    // A row whose QTY is null counts as no row, so hasRow stays false and the totals line shows
    // zeros.
    if (st.fetch() && !st.value("QTY").isNull()) {
        t.hasRow = true;
        t.quantity = st.value("QTY").toDouble();
        t.amount = st.value("AMOUNT").toDouble();
    }
    return t;
}

// The totals line of the basket.
std::string basketTotalsText(const BasketTotals& totals, double discountPercent,
                             const std::string& currency) {
    const auto& fs = text::FormatSettings::russian();
    double qty = totals.hasRow ? totals.quantity : 0;
    // The discount reduces the amount only, not the quantity: an amount of 200 with 5 percent
    // shows 200 - 200/100*5 = 190,00.
    double amount = totals.hasRow ? totals.amount - totals.amount / 100 * discountPercent : 0;
    return "Кол-во: " + fs.formatFixed(qty, 2) + " шт.    Сумма: " + fs.formatFixed(amount, 2) +
           " " + currency;
}

// One product's basket line.
void setBasketQuantity(db::Database& db, long long productId, int quantity, double price) {
    assert(quantity >= 0);
    db::Statement st(db, sql::kProductsModify);
    st.setParam("FQTY", quantity);
    // The amount is the quantity times the given price, stored without rounding.
    st.setParam("FAMOUNT", quantity * price);
    st.setParam("FID", productId);
    st.execute();
    db.defaultTransaction().commitRetaining();
}

// Out of the basket, not out of the catalogue.
void removeFromBasket(db::Database& db, long long productId) {
    db::Statement st(db, sql::qFolderProducts.remove);
    st.setParam("FID", productId);
    st.execute();
    db.defaultTransaction().commitRetaining();
}

// Every basket line back to zero.
void clearBasket(db::Database& db, db::Transaction* tr, bool commit) {
    db::Statement st(db, sql::qClearProducts.select, tr);
    st.execute();
    // Commits the transaction the statement ran in: the caller's tr when one is given, otherwise
    // the default one.
    if (commit) (tr ? *tr : db.defaultTransaction()).commitRetaining();
}

}  // namespace zentra::orders
