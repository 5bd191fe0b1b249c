/*
 * Turns basket sums, product dates and row values into the browser's display decisions: the basket
 * totals line, the cell styles of the product, analogue, basket and order grids, and whether each
 * browser action is enabled. Each function decides from its arguments alone. The totals line also
 * formats its numbers with the Russian settings and looks up the currency name.
 */
#include "display_rules.h"

#include "app_services.h"
#include "text/format_settings.h"

namespace zentra::catalogue {

std::string basketTotalsText(std::optional<BasketSums> sums, double discountPercent, int currency) {
    const auto& fs = text::FormatSettings::russian();
    const double qty = sums ? sums->quantity : 0.0;
    // The discount is taken off the amount as a percentage: an amount of 200 with 5 gives 200 -
    // 200 / 100 * 5 = 190. Without sums, both figures are 0.
    const double amount = sums ? sums->amount - sums->amount / 100 * discountPercent : 0.0;
    return "Кол-во: " + fs.formatFixed(qty, 2) + " шт.    Сумма: " + fs.formatFixed(amount, 2) +
           " " + app::currencyName(currency);
}

bool isNewProduct(const NewProductRule& rule, text::Date created) {
    if (!rule.highlight || !created.isValid() || !rule.today.isValid()) return false;
    // A product is new while fewer than rule.days days have passed: with days 1, one created today
    // (difference 0) is new and one from yesterday (difference 1) is not.
    return rule.today.serial() - created.serial() < rule.days;
}

CellStyle productCellStyle(std::string_view field, double quantity, text::Date created,
                           long long analogCount, bool showAnalogues, const NewProductRule& rule) {
    CellStyle s;
    int icon = 1;
    // The background and the 0 or 3 icon depend on the creation date only for a zero quantity;
    // otherwise the name keeps icon 1 and the default background.
    if (quantity == 0) {
        const bool fresh = isNewProduct(rule, created);
        s.background = fresh ? CellBackground::NewProduct : CellBackground::Window;
        icon = fresh ? 3 : 0;
    }
    if (field == "FNAME") s.icon = icon;
    if (showAnalogues && field == "FANALOGCOUNT") {
        // A zero or negative analogue count shows an empty cell, and a positive one shows the
        // count in bold blue.
        if (analogCount <= 0) {
            s.text = std::string();
        } else {
            s.text = std::to_string(analogCount) + " тов.";
            s.color = CellTextColor::Blue;
            s.bold = true;
        }
    }
    return s;
}

CellStyle analogueCellStyle(std::string_view field, long long state, double quantity,
                            bool favourite, text::Date created, const NewProductRule& rule) {
    CellStyle s;
    const bool name = field == "FNAME";
    // Any state other than 1 returns at once, greyed and struck out, skipping the date and
    // favourite rules.
    if (state != 1) {
        s.color = CellTextColor::Grey;
        s.strikeOut = true;
        if (name) s.icon = 2;
        return s;
    }
    s.color = CellTextColor::WindowText;
    int icon = 1;
    if (quantity == 0) {
        const bool fresh = isNewProduct(rule, created);
        s.background = fresh ? CellBackground::NewProduct : CellBackground::Window;
        icon = fresh ? 3 : 0;
    }
    // Favourite overrides the date icon: 5 with a quantity, 4 without.
    if (favourite) icon = quantity != 0 ? 5 : 4;
    if (name) s.icon = icon;
    return s;
}

CellStyle basketCellStyle(std::string_view field, double quantity) {
    CellStyle s;
    if (field == "DIRNAME") s.icon = quantity != 0 ? 6 : 2;
    // A zero basket quantity greys out and strikes through every field of the row.
    if (quantity == 0) {
        s.color = CellTextColor::Grey;
        s.strikeOut = true;
    }
    return s;
}

CellStyle orderCellStyle(std::string_view field, long long status) {
    CellStyle s;
    // Status 0 marks an unsent order, shown in red with icon 1 in the number column.
    const bool unsent = status == 0;
    s.color = unsent ? CellTextColor::Red : CellTextColor::WindowText;
    if (field == "FNUMBER") s.icon = unsent ? 1 : 0;
    return s;
}

bool actionEnabled(BrowserAction action, const ActionContext& c) {
    const bool productRows = c.productsOpen && c.productsHaveRows;
    switch (action) {
        case BrowserAction::AddToBasket:
            return productRows;
        case BrowserAction::DelBasket:
            return c.basketFocused && c.basketHasRows;
        case BrowserAction::NewOrder:
            // A new order needs a positive basket quantity and an open product list in browse
            // state.
            return c.basketQuantity > 0 && c.productsOpen && c.productsBrowsing;
        case BrowserAction::OpenOrder:
        case BrowserAction::CopyOrder:
            return c.hasOrders;
        case BrowserAction::DeleteOrder:
            // Deletion stays off for a sent order, matching the refusal in
            // BrowserData::deleteCurrentOrder.
            return c.hasOrders && !c.currentOrderSent;
        case BrowserAction::FavoriteAdd:
            return productRows && !c.productFavorite;
        case BrowserAction::FavoriteDel:
            return productRows && c.productFavorite;
        case BrowserAction::ShowAnalogList:
            return c.showAnalogues && c.productsOpen && c.analogCount > 0;
        case BrowserAction::LoadSiteUpdate:
            return c.internetUpdates;
        case BrowserAction::EditBasket:
        case BrowserAction::ClearOrder:
        case BrowserAction::FindAllProducts:
        case BrowserAction::LoadUpdate:
        case BrowserAction::ExecuteClientInfo:
        case BrowserAction::Setup:
        case BrowserAction::Help:
        case BrowserAction::AboutProgramm:
        case BrowserAction::Close:
        case BrowserAction::UpdateHistory:
            return true;
    }
    // Reached only with a value outside the listed actions.
    return false;
}

}  // namespace zentra::catalogue
