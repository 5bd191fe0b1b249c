// The browser's rules without a window: product list statements per node, the panel layout,
// the totals line, the drawing rules, the action enable rules and the detail debounce.
#include <gtest/gtest.h>

#include "detail_debounce.h"
#include "directory_tree.h"
#include "display_rules.h"
#include "product_list.h"
#include "view_settings.h"

using namespace zentra::catalogue;
using zentra::text::Date;

TEST(ProductListQuery, ParametersAndStatementsFollowTheNode) {
    // Builds a node with only the id, type and descendant list set.
    auto node = [](long long id, int type, std::string descendants = {}) {
        TDirectoryData d;
        d.id = id;
        d.dirType = type;
        d.descendants = std::move(descendants);
        return d;
    };
    // Traced through productListQuery: the group with descendants 8,9 binds PIDDIRECTORIES -4 and
    // a DIRLIST of 7,8,9. The leaf binds its own id 8 and an empty DIRLIST. The new folder binds
    // -3, and favourites bind -2.
    const TDirectoryData group = node(7, 0, "8,9"), leaf = node(8, 0),
                         fresh = node(folder::kNew, -4), favorites = node(folder::kFavorites, -2);
    const ListProfile plain{1, 5, "", false};
    struct Case {
        const TDirectoryData* node;
        long long pid;
        std::string dirList;
        bool deletes;
    } cases[] = {{&group, -4, " AND   FIDDIRECTORIES in (7,8,9)", false},
                 {&leaf, 8, "", false},
                 {&fresh, -3, "", false},
                 {&favorites, -2, "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node->id);
        const auto q = productListQuery(*c.node, plain);
        EXPECT_EQ(q.params.at("PIDDIRECTORIES").toInt(), c.pid);
        EXPECT_EQ(q.params.at("DIRLIST").toText(), c.dirList);
        EXPECT_EQ(q.params.at("pDiscountType").toInt(), 1);
        EXPECT_EQ(q.params.at("pDiscount").toDouble(), 5);
        EXPECT_EQ(q.params.at("PANALOGGROUP").toText(), "");
        // Only the favourites list deletes, and only the favourite mark.
        EXPECT_EQ(q.remove, c.deletes ? "DELETE FROM TFAVORITEPRODUCT WHERE FIDPRODUCTS=:FID" : "");
        // Without analogues only offered products are selected. With no client groups there is no
        // FCLIENTGROUPID clause.
        EXPECT_NE(q.select.find("\nWHERE (FSTATE > 0) "), std::string::npos);
        EXPECT_EQ(q.select.find("FCLIENTGROUPID in"), std::string::npos);
        // The refresh statement has the values written into its text with an empty DIRLIST, e.g.
        // GET_DIR_PRODUCTS('',8,1,5,'') for the leaf, and picks the one row by :FID.
        EXPECT_EQ(q.refresh.substr(q.refresh.find("GET_DIR_PRODUCTS(")),
                  "GET_DIR_PRODUCTS(''," + std::to_string(c.pid) + ",1,5,'') WHERE FID=:FID");
    }
    // With analogues shown, products that are not offered but have analogues also qualify. The
    // client groups "3, 5" are written as (3,5).
    const auto withAnalogues = productListQuery(leaf, {0, 0, "3, 5", true});
    EXPECT_NE(withAnalogues.select.find("\nWHERE ((FSTATE > 0) OR (FANALOGCOUNT > 0)) \n"
                                        " AND (FCLIENTGROUPID in (3,5)) "),
              std::string::npos);
}

TEST(ProductListQuery, ColumnsFollowAnaloguesFoldersAndAttributes) {
    // Builds one string of field names, each marked "-" when hidden.
    auto names = [](const std::vector<ProductColumn>& cols) {
        std::string s;
        for (const auto& c : cols)
            s += c.field + (c.visible ? "" : "-") + " ";
        return s;
    };
    // Five fixed columns come first. Each attribute title gets the next attr_N field in order.
    // DIRNAME is hidden with both flags false and visible with both true, in which case
    // FANALOGCOUNT is added.
    EXPECT_EQ(names(productColumns({"Х-код", "Бренд"}, false, false)),
              "FNUMBER FNAME FPRICE FQTY FAMOUNT DIRNAME- attr_1 attr_2 ");
    EXPECT_EQ(names(productColumns({}, true, true)),
              "FNUMBER FNAME FPRICE FQTY FAMOUNT FANALOGCOUNT DIRNAME ");
    EXPECT_EQ(productColumns({"Х-код"}, false, false).back().title, "Х-код");
    // An empty quantity gives amount 0; 3 at 12.5 gives 37.5.
    EXPECT_EQ(amountForQuantity(zentra::db::Value(), 10), 0);
    EXPECT_EQ(amountForQuantity(zentra::db::Value(3.0), 12.5), 37.5);
}

TEST(PanelLayout, SettingsThirteenFourteenFifteen) {
    struct Case {
        const char* place;
        bool desc, attrs;
        PicturePlace picture;
        bool pictureFills, descFills, rightSplitter, rightColumn;
    } cases[] = {
        {"0", false, false, PicturePlace::Right, true, false, false, true},
        {"0", true, false, PicturePlace::Right, false, true, false, true},
        {"0", true, true, PicturePlace::Right, false, false, true, true},
        {"1", false, false, PicturePlace::Left, false, false, false, false},
        {"1", false, true, PicturePlace::Left, false, false, false, true},
        {"2", false, false, PicturePlace::Hidden, false, false, false, false},
        {"2", true, true, PicturePlace::Hidden, false, false, true, true},
        {"x", true, false, PicturePlace::Hidden, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.place) + (c.desc ? " desc" : "") + (c.attrs ? " attrs" : ""));
        // The place code selects the picture: "0" right, "1" left, "2" hidden, and the unknown "x"
        // is treated as hidden.
        const PanelLayout l = computePanelLayout(c.place, c.desc, c.attrs);
        EXPECT_EQ(l.picture, c.picture);
        EXPECT_EQ(l.pictureVisible, c.picture != PicturePlace::Hidden);
        EXPECT_EQ(l.pictureFillsColumn, c.pictureFills);
        // A picture splitter appears only for a visible picture that does not fill its column.
        EXPECT_EQ(l.pictureSplitterVisible, l.pictureVisible && !c.pictureFills);
        EXPECT_EQ(l.descriptionFillsColumn, c.descFills);
        EXPECT_EQ(l.rightSplitterVisible, c.rightSplitter);
        EXPECT_EQ(l.rightColumnVisible, c.rightColumn);
        // The main right splitter follows the right column's visibility in every case.
        EXPECT_EQ(l.mainRightSplitterVisible, c.rightColumn);
    }
}

TEST(BasketTotals, ExactTextsWithDiscountAndCurrency) {
    // The discount reduces only the sum: 550.5 × 0.9 = 495.45. Currency 0 is "у.е.", 1 is "р." and
    // 2 is "$". Large values get no digit grouping, and 1234567.891 rounds to 1234567,89.
    EXPECT_EQ(basketTotalsText(BasketSums{7.5, 550.5}, 10, 0),
              "Кол-во: 7,50 шт.    Сумма: 495,45 у.е.");
    EXPECT_EQ(basketTotalsText(std::nullopt, 10, 1), "Кол-во: 0,00 шт.    Сумма: 0,00 р.");
    EXPECT_EQ(basketTotalsText(BasketSums{2, 1000}, 10, 2), "Кол-во: 2,00 шт.    Сумма: 900,00 $");
    EXPECT_EQ(basketTotalsText(BasketSums{1234567, 1234567.891}, 0, 0),
              "Кол-во: 1234567,00 шт.    Сумма: 1234567,89 у.е.");
    double d = -1;
    // The discount is read with a decimal comma; empty or word input returns false.
    EXPECT_TRUE(parseDiscount("7,5", d));
    EXPECT_EQ(d, 7.5);
    EXPECT_FALSE(parseDiscount("", d));
    EXPECT_FALSE(parseDiscount("десять", d));
}

TEST(DrawingRules, ProductBasketAndOrderCells) {
    const Date today = Date::fromYmd(2026, 12, 13);
    const NewProductRule on{true, 30, today};
    // A product created exactly `days` days ago is no longer new; one day later it is.
    EXPECT_FALSE(isNewProduct(on, today.addDays(-30)));
    EXPECT_TRUE(isNewProduct(on, today.addDays(-29)));
    EXPECT_FALSE(isNewProduct({false, 30, today}, today));
    EXPECT_FALSE(isNewProduct(on, Date()));

    // A new product's name cell gets the new-product background and icon 3. An old one gets the
    // window background and icon 0. A quantity of 2 gives icon 1 and leaves the background
    // unchanged, and a price cell gets icon -1.
    auto fresh = productCellStyle("FNAME", 0, today, 0, false, on);
    EXPECT_EQ(fresh.background, CellBackground::NewProduct);
    EXPECT_EQ(fresh.icon, 3);
    auto old = productCellStyle("FNAME", 0, today.addDays(-300), 0, false, on);
    EXPECT_EQ(old.background, CellBackground::Window);
    EXPECT_EQ(old.icon, 0);
    auto inBasket = productCellStyle("FNAME", 2, today, 0, false, on);
    EXPECT_EQ(inBasket.background, CellBackground::Unchanged);
    EXPECT_EQ(inBasket.icon, 1);
    EXPECT_EQ(productCellStyle("FPRICE", 0, today, 0, false, on).icon, -1);
    // With analogues shown, 4 analogues print as "4 тов." in bold blue, and 0 prints nothing.
    auto analogs = productCellStyle("FANALOGCOUNT", 0, today, 4, true, on);
    EXPECT_EQ(analogs.text, "4 тов.");
    EXPECT_TRUE(analogs.bold);
    EXPECT_EQ(analogs.color, CellTextColor::Blue);
    EXPECT_EQ(productCellStyle("FANALOGCOUNT", 0, today, 0, true, on).text, "");

    // A second argument of 0 strikes the basket name out in grey; with 1 it is not struck.
    EXPECT_EQ(basketCellStyle("DIRNAME", 3).icon, 6);
    EXPECT_EQ(basketCellStyle("DIRNAME", 0).icon, 2);
    EXPECT_TRUE(basketCellStyle("FNAME", 0).strikeOut);
    EXPECT_EQ(basketCellStyle("FNAME", 0).color, CellTextColor::Grey);
    EXPECT_FALSE(basketCellStyle("FNAME", 1).strikeOut);

    // An order number with status 0 shows icon 1 in red; status 1 shows icon 0.
    EXPECT_EQ(orderCellStyle("FNUMBER", 0).icon, 1);
    EXPECT_EQ(orderCellStyle("FNUMBER", 0).color, CellTextColor::Red);
    EXPECT_EQ(orderCellStyle("FNUMBER", 1).icon, 0);
    EXPECT_EQ(orderCellStyle("FAMOUNT", 1).color, CellTextColor::WindowText);
}

// The analogue window: a product not offered is grey and struck out with icon 2 and nothing
// else; otherwise the main list's highlight, and favourites get 4 (5 in the basket).
TEST(DrawingRules, AnalogueWindowCells) {
    const Date today = Date::fromYmd(2026, 12, 11);
    const NewProductRule on{true, 7, today};
    struct Case {
        long long state;
        double quantity;
        bool favourite;
        Date created;
        int icon;
        CellBackground background;
        bool struck;
    } cases[] = {
        {0, 0, true, today, 2, CellBackground::Unchanged, true},
        {2, 3, false, today, 2, CellBackground::Unchanged, true},
        {1, 0, false, today, 3, CellBackground::NewProduct, false},
        {1, 0, false, today.addDays(-100), 0, CellBackground::Window, false},
        {1, 2, false, today, 1, CellBackground::Unchanged, false},
        {1, 0, true, today, 4, CellBackground::NewProduct, false},
        {1, 2, true, today, 5, CellBackground::Unchanged, false},
    };
    for (const auto& c : cases) {
        const CellStyle s =
            analogueCellStyle("FNAME", c.state, c.quantity, c.favourite, c.created, on);
        EXPECT_EQ(s.icon, c.icon) << c.state << " " << c.quantity << " " << c.favourite;
        EXPECT_EQ(s.background, c.background);
        EXPECT_EQ(s.strikeOut, c.struck);
        EXPECT_EQ(s.color, c.struck ? CellTextColor::Grey : CellTextColor::WindowText);
        // The icon belongs only to the name column; the price cell always gets -1 here.
        EXPECT_EQ(analogueCellStyle("FPRICE", c.state, c.quantity, c.favourite, c.created, on).icon,
                  -1);
    }
}

TEST(ActionRules, EnableRulesOfTheClientActions) {
    // In a default context adding and a new order are off, clearing the order is on and loading a
    // site update is off.
    ActionContext c;
    EXPECT_FALSE(actionEnabled(BrowserAction::AddToBasket, c));
    EXPECT_FALSE(actionEnabled(BrowserAction::NewOrder, c));  // empty basket
    EXPECT_TRUE(actionEnabled(BrowserAction::ClearOrder, c));
    EXPECT_FALSE(actionEnabled(BrowserAction::LoadSiteUpdate, c));
    c.productsOpen = c.productsHaveRows = c.productsBrowsing = true;
    c.basketQuantity = 2;
    EXPECT_TRUE(actionEnabled(BrowserAction::AddToBasket, c));
    EXPECT_TRUE(actionEnabled(BrowserAction::NewOrder, c));
    // While a quantity is being typed a new order is off, even with a basket.
    c.productsBrowsing = false;  // a quantity being typed
    EXPECT_FALSE(actionEnabled(BrowserAction::NewOrder, c));
    EXPECT_TRUE(actionEnabled(BrowserAction::FavoriteAdd, c));
    EXPECT_FALSE(actionEnabled(BrowserAction::FavoriteDel, c));
    c.productFavorite = true;
    EXPECT_TRUE(actionEnabled(BrowserAction::FavoriteDel, c));
    // The analogue list needs analogues shown and a count above zero.
    EXPECT_FALSE(actionEnabled(BrowserAction::ShowAnalogList, c));
    c.showAnalogues = true;
    c.analogCount = 2;
    EXPECT_TRUE(actionEnabled(BrowserAction::ShowAnalogList, c));
    EXPECT_FALSE(actionEnabled(BrowserAction::DelBasket, c));
    c.basketFocused = c.basketHasRows = true;
    EXPECT_TRUE(actionEnabled(BrowserAction::DelBasket, c));
    EXPECT_FALSE(actionEnabled(BrowserAction::DeleteOrder, c));
    c.hasOrders = true;
    EXPECT_TRUE(actionEnabled(BrowserAction::DeleteOrder, c));
    // A sent current order cannot be deleted but can still be copied.
    c.currentOrderSent = true;
    EXPECT_FALSE(actionEnabled(BrowserAction::DeleteOrder, c));
    EXPECT_TRUE(actionEnabled(BrowserAction::CopyOrder, c));
}

namespace {
// A timer on a clock the test moves.
struct ManualTimer : DebounceTimer {
    // due is -1 while stopped; start sets it relative to the test's clock.
    int now = 0, due = -1;
    void start(int ms) override { due = now + ms; }
    void stop() override { due = -1; }
    // Calls fired on every step at or past due until something restarts or stops the timer. The
    // 500 ms step below still expecting one load shows the debounce does not reload again on its
    // own.
    void advance(int ms, DetailDebounce& d) {
        now += ms;
        if (due >= 0 && now >= due) d.fired();
    }
};
}  // namespace

TEST(DetailDebounce, TwentyScrollsWithinTheDelayLoadOnce) {
    ManualTimer timer;
    int loads = 0;
    DetailDebounce d(timer, [&] { ++loads; });
    // Twenty scrolls 4 ms apart each restart the delay, so 80 ms pass without a load. The single
    // load after another 100 ms shows the delay is over 4 ms and at most 104 ms.
    for (int i = 0; i < 20; ++i) {
        d.scrolled();
        timer.advance(4, d);
    }
    EXPECT_EQ(loads, 0);
    timer.advance(100, d);
    EXPECT_EQ(loads, 1);
    timer.advance(500, d);
    EXPECT_EQ(loads, 1);
    // During the grid's type-ahead search scrolls do nothing; its end counts as one.
    d.beginAutoSearch();
    d.scrolled();
    timer.advance(200, d);
    EXPECT_EQ(loads, 1);
    d.endAutoSearch();
    timer.advance(100, d);
    EXPECT_EQ(loads, 2);
}
