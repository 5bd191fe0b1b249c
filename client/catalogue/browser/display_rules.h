// How the browser's lists look and which of its actions are available: the basket totals line,
// the drawing rules of the product, basket and order grids, and the actions' enable rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/datetime.h"

namespace zentra::catalogue {

// "Кол-во: 7,50 шт.    Сумма: 495,45 у.е." from the basket sums (none: an empty basket); the
// amount is shown less `discountPercent`, the stored amounts stay as they are.
struct BasketSums {
    double quantity = 0;
    double amount = 0;
};
std::string basketTotalsText(std::optional<BasketSums> sums, double discountPercent, int currency);

enum class CellBackground { Unchanged, Window, NewProduct };
enum class CellTextColor { WindowText, Grey, Red, Blue };

struct CellStyle {
    CellBackground background = CellBackground::Unchanged;
    CellTextColor color = CellTextColor::WindowText;
    bool bold = false;
    bool strikeOut = false;
    int icon = -1;                    // -1: no icon in this cell
    std::optional<std::string> text;  // replaces the cell's text
};

struct NewProductRule {
    bool highlight = false;
    int days = 1;
    text::Date today;
};

// A product is new while fewer than `days` days have passed since it was created.
bool isNewProduct(const NewProductRule& rule, text::Date created);

CellStyle productCellStyle(std::string_view field, double quantity, text::Date created,
                           long long analogCount, bool showAnalogues, const NewProductRule& rule);
// The analogue window's list: a product not offered (state other than 1) is grey and struck out
// with icon 2; otherwise the main list's rule (new: light yellow and icon 3; else icon 0; in the
// basket icon 1), and a favourite shows icon 4, or 5 when it is in the basket. Icons go on the
// name column only.
CellStyle analogueCellStyle(std::string_view field, long long state, double quantity,
                            bool favourite, text::Date created, const NewProductRule& rule);
CellStyle basketCellStyle(std::string_view field, double quantity);
CellStyle orderCellStyle(std::string_view field, long long status);

enum class BrowserAction {
    AddToBasket,
    EditBasket,
    DelBasket,
    ClearOrder,
    NewOrder,
    OpenOrder,
    DeleteOrder,
    CopyOrder,
    FavoriteAdd,
    FavoriteDel,
    ShowAnalogList,
    FindAllProducts,
    LoadUpdate,
    LoadSiteUpdate,
    ExecuteClientInfo,
    Setup,
    Help,
    AboutProgramm,
    Close,
    UpdateHistory,
};

struct ActionContext {
    bool productsOpen = false;
    bool productsHaveRows = false;
    bool productsBrowsing = false;  // not being edited or inserted
    bool productFavorite = false;
    long long analogCount = 0;
    bool showAnalogues = false;
    double basketQuantity = 0;
    bool basketFocused = false;
    bool basketHasRows = false;
    bool hasOrders = false;
    bool currentOrderSent = false;
    bool internetUpdates = false;
};

bool actionEnabled(BrowserAction action, const ActionContext& c);

}  // namespace zentra::catalogue
