/*
 * Builds the client's main window: a catalogue page with the directory tree, product list, news
 * page, basket and detail panels, an orders page, a banner strip and a status bar. The constructor
 * must open the database and its long-lived transaction first, because the browser data, the
 * grids' services and the details all rest on them. It then builds widgets, grids and actions, in
 * that order, and wires three timers: a single-shot one that debounces the product-detail refresh,
 * a 30-second banner timer, and a 250 ms timer that calls updateActions. Every menu action comes
 * from one static table and carries its BrowserAction rule as data. updateActions re-evaluates
 * each action's enabled state from a snapshot of the data sets. Closing asks first unless
 * closeWithoutQuestion was used, posts pending edits and saves the layout per user.
 */
#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "about_window.h"
#include "browser_data.h"
#include "browser_hooks.h"
#include "cell_report_server.h"
#include "chm_help.h"
#include "database.h"
#include "dbgrid_ex.h"
#include "detail_debounce.h"
#include "directory_tree_model.h"
#include "display_rules.h"
#include "form_setup.h"
#include "grid_services.h"
#include "history_window.h"
#include "news_view.h"
#include "qt_ui.h"
#include "search_window.h"
#include "setup_dialog.h"
#include "sql_dataset.h"
#include "view_settings.h"

namespace zentra::app {

using catalogue::BrowserAction;

namespace {

// Caption strip with a fixed style, parented to the given widget so Qt deletes it with that
// widget; the basket panel and every titled panel use it.
QLabel* panelCaption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("background:#dfe6ee;padding:3px;font-weight:bold"));
    return l;
}

// A titled panel: caption line over its content.
QWidget* titledPanel(const QString& name, const QString& title, QWidget* content, QWidget* parent) {
    // The panel owns its caption through the layout, and takes the content as a child in the same
    // way; zero margins and spacing keep the caption flush with the content.
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(panelCaption(title, w));
    // Stretch 1 gives all extra height to the content, while the caption keeps its natural height.
    lay->addWidget(content, 1);
    return w;
}

// The grid services speak to the user through message boxes.
class BoxServiceUi : public grid::ServiceUi {
  public:
    // Holds only a reference, so the UserInterface passed in must outlive this object; TfMain
    // passes its own ui_ reference.
    explicit BoxServiceUi(UserInterface& ui) : ui_(ui) {}
    void ShowError(const std::string& text) override { ui_.message("Ошибка", text); }

  private:
    UserInterface& ui_;
};

// name becomes the QAction object name, which buildActions uses to find the action with findChild
// and updateActions uses to select it; rule is stored as the action's data as an int.
struct ActionEntry {
    const char* name;
    const char* caption;
    BrowserAction rule;
    bool built;  // false: its work comes with a later part of the program; kept hidden
};

// Every client action with its menu, in menu order.
const std::vector<std::pair<const char*, std::vector<ActionEntry>>>& clientMenus() {
    // Built once on first call, as a function-local static. Menus and their entries appear in this
    // order, and so do the tool bar buttons. The update-history entry is named "N40", not "a…", so
    // updateActions names it explicitly.
    static const std::vector<std::pair<const char*, std::vector<ActionEntry>>> menus = {
        {"Каталог",
         {{"aFindAllProducts", "Поиск товаров...", BrowserAction::FindAllProducts, true},
          {"aFavoriteAdd", "Добавить в избранное", BrowserAction::FavoriteAdd, true},
          {"aFavoriteDel", "Удалить из избранного", BrowserAction::FavoriteDel, true},
          {"aShowAnalogList", "Аналогичные товары...", BrowserAction::ShowAnalogList, true},
          {"aClose", "Выход", BrowserAction::Close, true}}},
        {"Корзина",
         {{"aAddToBasket", "Добавить в корзину", BrowserAction::AddToBasket, true},
          {"aEditBasket", "Изменить количество...", BrowserAction::EditBasket, true},
          {"aDelBasket", "Удалить из корзины", BrowserAction::DelBasket, true},
          {"aClearOrder", "Очистить корзину", BrowserAction::ClearOrder, true},
          {"aNewOrder", "Оформить заказ...", BrowserAction::NewOrder, true}}},
        {"Заказы",
         {{"aOpenOrder", "Открыть заказ...", BrowserAction::OpenOrder, true},
          {"aDeleteOrder", "Удалить заказ", BrowserAction::DeleteOrder, true},
          {"aCopyOrder", "Копировать заказ в корзину", BrowserAction::CopyOrder, true}}},
        {"Сервис",
         {{"aLoadUpdate", "Загрузить обновление из файла...", BrowserAction::LoadUpdate, true},
          {"aLoadSiteUpdate", "Загрузить обновления с сервера...", BrowserAction::LoadSiteUpdate,
           true},
          {"N40", "История обновлений...", BrowserAction::UpdateHistory, true},
          {"aExecuteClientInfo", "Данные клиента...", BrowserAction::ExecuteClientInfo, true},
          {"aSetup", "Настройки...", BrowserAction::Setup, true}}},
        {"Справка",
         {{"aHelp", "Руководство пользователя", BrowserAction::Help, true},
          {"aAboutProgramm", "О программе...", BrowserAction::AboutProgramm, true}}},
    };
    // Returns a reference to the static table, which stays valid for the rest of the program.
    return menus;
}

}  // namespace

// Lets DetailDebounce start and stop a QTimer through its own interface. The timer pointer is
// filled in by the constructor before the debounce object is made; the QTimer itself belongs to
// the window as a Qt child.
struct TfMain::TimerAdapter : catalogue::DebounceTimer {
    QTimer* timer;
    void start(int ms) override { timer->start(ms); }
    void stop() override { timer->stop(); }
};

// The order of steps matters. trMain_ must exist before BrowserData takes it, and the grids must
// exist before the GridServices bind them. detailTimer_ and the adapter must exist before
// debounce_ is made, and the viewers before news_ and banner_.
TfMain::TfMain(db::Database& db, ProgramFolders folders, UserInterface& ui, QWidget* parent)
    : QMainWindow(parent), db_(db), folders_(std::move(folders)), ui_(ui) {
    setObjectName("fMain");
    openDatabase();
    // Dereferences trMain_, which only openDatabase creates, so that call must come first.
    data_ = std::make_unique<catalogue::BrowserData>(db_, *trMain_, catalogue::ListProfile{});
    buildWidgets();
    buildGrids();
    buildActions();
    chmHelp_ = new help::TChmHelp(this);
    chmHelp_->programFolder = folders_.home;
    // Must exist before the three GridServices below, which take it by reference.
    serviceUi_ = std::make_unique<BoxServiceUi>(ui_);
    // "Печать данных" of the three lists goes through the report generator of the program
    // folder; the item shows only when its library is there.
    reportFactory_ = std::make_unique<grid::AutomationReportFactory>(
        folders_.home, [this](const std::string& caption, const std::string& text) {
            ui_.message(caption, text);
        });
    // Each service pairs one grid with the matching host from data_: products, basket and orders.
    // All three share the same message-box UI and report factory.
    productServices_ = std::make_unique<grid::GridServices>(*dbgProducts, data_->productsHost(),
                                                            *serviceUi_, reportFactory_.get());
    basketServices_ = std::make_unique<grid::GridServices>(*dbgFolderProducts, data_->basketHost(),
                                                           *serviceUi_, reportFactory_.get());
    orderServices_ = std::make_unique<grid::GridServices>(*dbgOrders, data_->ordersHost(),
                                                          *serviceUi_, reportFactory_.get());

    // Single-shot: restarting a running QTimer resets its wait, so in a burst of requests only the
    // last one ends in a detail refresh.
    detailTimer_ = new QTimer(this);
    detailTimer_->setSingleShot(true);
    timerAdapter_ = std::make_unique<TimerAdapter>();
    timerAdapter_->timer = detailTimer_;
    setupDetails();
    // Both views draw into widgets made by buildWidgets, so it must have run before this point.
    news_ = std::make_unique<catalogue::NewsView>(db_, folders_, NewsViewer,
                                                  catalogue::desktopOpener());
    banner_ = std::make_unique<catalogue::BannerView>(db_, folders_, BannerViewer,
                                                      catalogue::desktopOpener());
    // Links in a product description open only as http or mailto.
    catalogue::routeDesktopLinks(mComments, catalogue::desktopOpener());
    // The callback checks details_ before use, so a firing while details_ is null does nothing.
    debounce_ = std::make_unique<catalogue::DetailDebounce>(*timerAdapter_, [this] {
        if (details_) details_->ShowProductDetails(qProducts());
    });
    // Each timeout is handed to the debounce object, which then runs the callback above.
    connect(detailTimer_, &QTimer::timeout, this, [this] { debounce_->fired(); });
    bannerTimer_ = new QTimer(this);
    bannerTimer_->setInterval(30000);
    // A banner failure is caught here so that no exception leaves the slot into the Qt event loop.
    // The strip is cleared, the reason goes to stderr, and the timer keeps running. A banner is
    // shown only while bannersOn_ is set and banner_ exists.
    connect(bannerTimer_, &QTimer::timeout, this, [this] {
        try {
            if (bannersOn_ && banner_) banner_->ShowActiveBanner();
        } catch (const std::exception& e) {
            BannerViewer->clear();
            std::fprintf(stderr, "Zentra: баннер не показан: %s\n", e.what());
        }
    });
    // Once running, it calls updateActions every 250 ms, so enabled states follow cursor moves and
    // focus changes without each grid signalling them.
    actionTimer_ = new QTimer(this);
    actionTimer_->setInterval(250);
    connect(actionTimer_, &QTimer::timeout, this, &TfMain::updateActions);
    // Both update paths emit catalogueUpdated with whether news was added; afterCatalogueUpdate
    // handles it in this window.
    connect(this, &TfMain::catalogueUpdated, this, &TfMain::afterCatalogueUpdate);
    resize(1100, 720);
    // The layout of the three grids, the tree, the splitters and the pages, per user.
    formSetup_ = std::make_unique<formsetup::TNxFormSetup>(
        QString::fromStdString(folders_.home.string()), QString::fromStdString(db_.params().user));
    formSetup_->objects = {
        "dbgProducts", "dbgFolderProducts", "dbgOrders", "vstDirectory", "MainRightSplitter",
        "pLeft",       "pCenter",           "pRight",    "PageControl"};
}

// Clearing afterScroll stops a scroll during teardown from calling back into a window that is
// partly destroyed.
TfMain::~TfMain() {
    // The grids are child widgets and die after the members; they must let go of the data sets
    // before those go.
    for (grid::DBGridEx* g : {dbgProducts, dbgFolderProducts, dbgOrders})
        if (g) g->setDataSet(nullptr);
    qProducts().afterScroll = nullptr;
}

// Closes an open connection first, so it can run on a database that is already open. The new
// transaction stays started for the window's life; other code, such as the search callback,
// commits it with commitRetaining instead of ending it.
void TfMain::openDatabase() {
    if (db_.isOpen()) db_.close();
    db::ConnectParams p;
    p.database = folders_.database().string();
    db_.open(p);
    trMain_ = std::make_unique<db::Transaction>(db_);
    trMain_->start();
    formSection_ = "MainClient";
    // The catalogue-editing controls of the supplier's edition are not part of this program,
    // so the client menu is the only one there is.
}

// These forward to data_ and are usable only after the constructor has made it.
data::SqlDataSet& TfMain::qProducts() {
    return data_->qProducts();
}
data::SqlDataSet& TfMain::qFolderProducts() {
    return data_->qFolderProducts();
}
data::SqlDataSet& TfMain::qOrders() {
    return data_->qOrders();
}

// Object names set here are what formSetup and findChild look up, so renaming a widget means
// updating those lists too.
void TfMain::buildWidgets() {
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    setCentralWidget(PageControl);

    // Catalogue page.
    mainSplitter_ = new QSplitter(Qt::Horizontal);
    mainSplitter_->setObjectName("MainRightSplitter");
    PageControl->addTab(mainSplitter_, QStringLiteral("Каталог"));

    // Children join mainSplitter_ in the order left, centre, right, so indices 0, 1 and 2 in
    // setStretchFactor and setSizes below refer to them.
    pLeft = new QSplitter(Qt::Vertical, mainSplitter_);
    pLeft->setObjectName("pLeft");
    vstDirectory = new QTreeView(pLeft);
    vstDirectory->setObjectName("vstDirectory");
    treeModel_ = new catalogue::DirectoryTreeModel(vstDirectory);
    vstDirectory->setModel(treeModel_);
    vstDirectory->setUniformRowHeights(true);
    vstDirectory->setContextMenuPolicy(Qt::NoContextMenu);
    vstDirectory->header()->setStretchLastSection(false);
    vstDirectory->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    pCenter_ = new QSplitter(Qt::Vertical, mainSplitter_);
    pCenter_->setObjectName("pCenter");
    // Stacks the product list (page 0) and the news viewer (page 1) in the same place above the
    // basket.
    pages_ = new QStackedWidget(pCenter_);
    pages_->setObjectName("pPages");
    Module_ListProduct = new QWidget;
    Module_ListProduct->setObjectName("Module_ListProduct");
    auto* prodLay = new QVBoxLayout(Module_ListProduct);
    prodLay->setContentsMargins(0, 0, 0, 0);
    prodLay->setSpacing(0);
    pProdHeader = new QLabel(Module_ListProduct);
    pProdHeader->setObjectName("pProdHeader");
    pProdHeader->setStyleSheet(QStringLiteral(
        "background:#3d6a99;color:white;font-weight:bold;font-size:14px;padding:5px"));
    prodLay->addWidget(pProdHeader);
    mDirComments = new QTextBrowser;
    mDirComments->setObjectName("mDirComments");
    mDirComments->setMaximumHeight(70);
    // pDirComments is the same widget as mDirComments, so this second setObjectName replaces the
    // first, and the widget ends up named "pDirComments".
    pDirComments = mDirComments;
    pDirComments->setObjectName("pDirComments");
    prodLay->addWidget(pDirComments);
    dbgProducts = new grid::DBGridEx(Module_ListProduct);
    dbgProducts->setObjectName("dbgProducts");
    prodLay->addWidget(dbgProducts, 1);
    pages_->addWidget(Module_ListProduct);
    Module_ListNews = new QWidget;
    Module_ListNews->setObjectName("Module_ListNews");
    auto* newsLay = new QVBoxLayout(Module_ListNews);
    newsLay->setContentsMargins(0, 0, 0, 0);
    NewsViewer = new QTextBrowser(Module_ListNews);
    NewsViewer->setObjectName("NewsViewer");
    newsLay->addWidget(NewsViewer);
    pages_->addWidget(Module_ListNews);

    pBasket = new QWidget(pCenter_);
    pBasket->setObjectName("pBasket");
    auto* basketLay = new QVBoxLayout(pBasket);
    basketLay->setContentsMargins(0, 0, 0, 0);
    basketLay->setSpacing(0);
    basketLay->addWidget(panelCaption(QStringLiteral("Корзина"), pBasket));
    dbgFolderProducts = new grid::DBGridEx(pBasket);
    dbgFolderProducts->setObjectName("dbgFolderProducts");
    basketLay->addWidget(dbgFolderProducts, 1);
    lProducts = new QLabel(pBasket);
    lProducts->setObjectName("lProducts");
    lProducts->setStyleSheet(QStringLiteral("font-weight:bold;padding:4px"));
    basketLay->addWidget(lProducts);
    // Pages take three parts of the centre column's extra height and the basket one part.
    pCenter_->setStretchFactor(0, 3);
    pCenter_->setStretchFactor(1, 1);

    pRight = new QSplitter(Qt::Vertical, mainSplitter_);
    pRight->setObjectName("pRight");
    iDirImage = new QLabel;
    iDirImage->setObjectName("iDirImage");
    iDirImage->setAlignment(Qt::AlignCenter);
    lNoDirImage = new QLabel(QStringLiteral("Нет изображения группы"));
    lNoDirImage->setObjectName("lNoDirImage");
    lNoDirImage->setAlignment(Qt::AlignCenter);
    auto* dirImageBox = new QWidget;
    auto* dil = new QVBoxLayout(dirImageBox);
    dil->setContentsMargins(0, 0, 0, 0);
    dil->addWidget(iDirImage);
    dil->addWidget(lNoDirImage);
    suiDirImage = titledPanel("suiDirImage", QStringLiteral("Группа"), dirImageBox, pRight);
    iProduct = new QLabel;
    iProduct->setObjectName("iProduct");
    iProduct->setAlignment(Qt::AlignCenter);
    iProduct->setMinimumSize(120, 120);
    lNoPicture = new QLabel(QStringLiteral("Нет изображения"));
    lNoPicture->setObjectName("lNoPicture");
    lNoPicture->setAlignment(Qt::AlignCenter);
    auto* picBox = new QWidget;
    auto* pl = new QVBoxLayout(picBox);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(iProduct);
    pl->addWidget(lNoPicture);
    suiImages = titledPanel("suiImages", QStringLiteral("Изображение"), picBox, pRight);
    mComments = new QTextBrowser;
    mComments->setObjectName("mComments");
    suiDescription = titledPanel("suiDescription", QStringLiteral("Описание"), mComments, pRight);
    auto* attrs = new QTreeView;
    attrs->setObjectName("vstAttrProduct");
    suiAttributes = titledPanel("suiAttributes", QStringLiteral("Характеристики"), attrs, pRight);
    // The columns share extra width 1:3:1 and start at 310, 560 and 230 pixels wide.
    mainSplitter_->setStretchFactor(0, 1);
    mainSplitter_->setStretchFactor(1, 3);
    mainSplitter_->setStretchFactor(2, 1);
    mainSplitter_->setSizes({310, 560, 230});

    // Orders page.
    auto* ordersPage = new QWidget;
    ordersPage->setObjectName("tsOrders");
    auto* ol = new QVBoxLayout(ordersPage);
    ol->setContentsMargins(0, 0, 0, 0);
    auto* orderBar = new QToolBar(ordersPage);
    auto* find = orderBar->addAction(QStringLiteral("Найти..."));
    find->setObjectName("bFindOrder");
    // The button opens the orders grid's own find window; it is not one of the rule-driven
    // actions.
    connect(find, &QAction::triggered, this,
            [this] { dbgOrders->showServiceWindow(grid::DBGridEx::ServiceWindow::Find); });
    ol->addWidget(orderBar);
    dbgOrders = new grid::DBGridEx(ordersPage);
    dbgOrders->setObjectName("dbgOrders");
    ol->addWidget(dbgOrders, 1);
    PageControl->addTab(ordersPage, QStringLiteral("Заказы"));

    // Banner strip at the right edge, over the tool bar line.
    pBanner = new QWidget(this);
    pBanner->setObjectName("pBanner");
    auto* bl = new QHBoxLayout(pBanner);
    bl->setContentsMargins(4, 0, 4, 0);
    BannerViewer = new QLabel(pBanner);
    BannerViewer->setObjectName("BannerViewer");
    BannerViewer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    BannerViewer->setStyleSheet(QStringLiteral("color:#3d6a99;font-weight:bold"));
    bl->addWidget(BannerViewer);
    pBanner->resize(320, 30);

    // Status bar: update date and the new-product period.
    lUpdateDate = new QLabel(this);
    lUpdateDate->setObjectName("lUpdateDate");
    // Both status-bar items start hidden.
    lUpdateDate->setVisible(false);
    statusBar()->addWidget(lUpdateDate);
    sbNewsList = new QToolButton(this);
    sbNewsList->setObjectName("sbNewsList");
    sbNewsList->setAutoRaise(true);
    sbNewsList->setVisible(false);
    pmNewsList = new QMenu(sbNewsList);
    pmNewsList->setObjectName("pmNewsList");
    // Each item carries its period in days as data; for example, "за неделю" carries 7. The items
    // are checkable, and each trigger hands its item to chooseNewsPeriod.
    for (auto [days, caption] : {std::pair{1, "за 1 день"},
                                 {3, "за 3 дня"},
                                 {7, "за неделю"},
                                 {14, "за 2 недели"},
                                 {30, "за месяц"},
                                 {90, "за 3 месяца"}}) {
        QAction* item = pmNewsList->addAction(QString::fromUtf8(caption));
        item->setData(days);  // the item's tag: the period in days
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { chooseNewsPeriod(item); });
    }
    // mapToGlobal of (0, button height) opens the menu just below the button's left edge.
    connect(sbNewsList, &QToolButton::clicked, this, [this] {
        pmNewsList->popup(sbNewsList->mapToGlobal(QPoint(0, sbNewsList->height())));
    });
    statusBar()->addPermanentWidget(sbNewsList);
}

// Every action is parented to the window, so findChild can find it by name. findChild gives null
// for a name missing from the table, so the names used in the connections must match clientMenus.
void TfMain::buildActions() {
    auto* tools = addToolBar(QStringLiteral("Панель инструментов"));
    tools->setObjectName("ToolBar");
    tools->setMovable(false);
    for (const auto& [menuName, entries] : clientMenus()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(menuName));
        for (const ActionEntry& s : entries) {
            auto* a = new QAction(QString::fromUtf8(s.caption), this);
            a->setObjectName(s.name);
            a->setData(static_cast<int>(s.rule));
            a->setVisible(s.built);
            menu->addAction(a);
            // The tool bar gets every built action except Close, Setup and AboutProgramm; for
            // example, aHelp gets a button there, while aSetup stays in the menu only.
            if (s.built && s.rule != BrowserAction::Close && s.rule != BrowserAction::Setup &&
                s.rule != BrowserAction::AboutProgramm)
                tools->addAction(a);
        }
    }
    connect(findChild<QAction*>("aLoadUpdate"), &QAction::triggered, this,
            &TfMain::aLoadUpdateExecute);
    connect(findChild<QAction*>("aLoadSiteUpdate"), &QAction::triggered, this,
            &TfMain::aLoadSiteUpdateExecute);
    connect(findChild<QAction*>("N40"), &QAction::triggered, this,
            [this] { updates::ShowUpdateHistory(db_, folders_, this); });
    connect(findChild<QAction*>("aSetup"), &QAction::triggered, this, &TfMain::aSetupExecute);
    connect(findChild<QAction*>("aClose"), &QAction::triggered, this, &QWidget::close);
    connect(findChild<QAction*>("aClearOrder"), &QAction::triggered, this,
            &TfMain::aClearOrderExecute);
    connect(findChild<QAction*>("aDeleteOrder"), &QAction::triggered, this,
            &TfMain::aDeleteOrderExecute);
    connect(findChild<QAction*>("aHelp"), &QAction::triggered, this, &TfMain::aHelpExecute);
    connect(findChild<QAction*>("aFindAllProducts"), &QAction::triggered, this,
            &TfMain::aFindAllProductsExecute);
    connect(findChild<QAction*>("aAboutProgramm"), &QAction::triggered, this,
            &TfMain::aAboutProgrammExecute);
    // The orders grid's context menu offers only deleting an order.
    dbgOrders->popupActions = {findChild<QAction*>("aDeleteOrder")};
    connectOrderActions();
    connect(findChild<QAction*>("aFavoriteAdd"), &QAction::triggered, this,
            &TfMain::aFavoriteAddExecute);
    connect(findChild<QAction*>("aFavoriteDel"), &QAction::triggered, this,
            &TfMain::aFavoriteDelExecute);
    connect(findChild<QAction*>("aShowAnalogList"), &QAction::triggered, this,
            &TfMain::aShowAnalogListExecute);
    addQuickReportActions();
    setupImportButton(*tools);
}

// Builds one snapshot of the three data sets and the view settings, then asks the rule for each
// action. A missing field gives index -1, which counts as not a favourite with zero analogues; a
// null view_ turns both view switches off.
void TfMain::updateActions() {
    catalogue::ActionContext c;
    auto& p = qProducts();
    c.productsOpen = p.isOpen();
    c.productsHaveRows = p.isOpen() && !p.isEmpty();
    c.productsBrowsing = p.state() == data::DataSetState::Browse;
    if (c.productsHaveRows) {
        const int fav = p.fieldIndex("FFAVORITE"), analog = p.fieldIndex("FANALOGCOUNT");
        c.productFavorite = fav >= 0 && p.value(fav).toInt() > 0;
        c.analogCount = analog >= 0 ? p.value(analog).toInt() : 0;
    }
    c.showAnalogues = view_ && view_->showAnalogues;
    c.internetUpdates = view_ && view_->internetUpdates;
    c.basketQuantity = basketQuantity_;
    auto& b = qFolderProducts();
    c.basketFocused = dbgFolderProducts->hasFocus();
    c.basketHasRows = b.isOpen() && !b.isEmpty();
    auto& o = qOrders();
    c.hasOrders = o.isOpen() && !o.isEmpty();
    // An order counts as sent when FSATUS is not zero; aDeleteOrderExecute applies the same test.
    c.currentOrderSent = c.hasOrders && o.value("FSATUS").toInt() != 0;
    for (QAction* a : findChildren<QAction*>()) {
        if (a->objectName().startsWith('a') || a->objectName() == "N40") {
            // Actions with no rule stored as data, and checkable ones, are left as they are.
            if (!a->data().isValid() || a->isCheckable()) continue;
            const bool on =
                catalogue::actionEnabled(static_cast<BrowserAction>(a->data().toInt()), c);
            a->setEnabled(on);
            // Qt reports a hidden action as disabled; the rule's answer stays readable for the
            // actions whose work comes later.
            a->setProperty("enabledByRule", on);
        }
    }
}

void TfMain::aSetupExecute() {
    TfSetup dialog(db_, folders_, this);
    dialog.exec();
}

// Whether the package added news is passed on through catalogueUpdated.
void TfMain::aLoadUpdateExecute() {
    // Without a path the installer asks for the file itself; cancelling changes nothing.
    const bool newsAdded = updates::InstallLocalPackage(db_, folders_, {}, packageChooser_, this);
    emit catalogueUpdated(newsAdded);
}

void TfMain::aLoadSiteUpdateExecute() {
    const bool newsAdded = updates::LoadUpdatesFromServer(db_, folders_, this);
    emit catalogueUpdated(newsAdded);
}

void TfMain::aClearOrderExecute() {
    // Nothing is cleared unless the user confirms.
    if (!ui_.ask("Отчистить содержимое корзины?")) return;
    ClearBasket();
}

// The guard repeats the rule, so a trigger on an empty list or a sent order does nothing.
// updateActions runs right after the deletion, so the enabled states are right without waiting for
// the timer.
void TfMain::aDeleteOrderExecute() {
    auto& o = qOrders();
    if (!o.isOpen() || o.isEmpty() || o.value("FSATUS").toInt() != 0) return;
    if (!ui_.ask("Вы действительно хотите удалить еще не отправленный заказ?")) return;
    data_->deleteCurrentOrder();
    updateActions();
}

void TfMain::aHelpExecute() {
    // The manual is handed to the desktop's viewer; it is a document, never run.
    const auto manual = folders_.userManual();
    // A missing manual is reported with its full path, and nothing is opened.
    if (!std::filesystem::is_regular_file(manual)) {
        ui_.message("Ошибка", "Не найдено руководство пользователя: " + manual.string());
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(manual.string())));
}

// Made on first use and then reused; as a child of the window it is deleted with it.
catalogue::TfFindProducts& TfMain::findWindow() {
    if (!findWindow_) {
        findWindow_ =
            new catalogue::TfFindProducts(db_, QString::fromStdString(folders_.home.string()),
                                          QString::fromStdString(db_.params().user), this);
        findWindow_->showMessage = [this](const std::string& text) {
            ui_.message("Поиск товаров", text);
        };
        // The results folder, when it is the one shown, lists the new results at once.
        findWindow_->onSearched = [this](long long) {
            // Committing with retention lets the main transaction see the rows the search wrote.
            // currentNode_ is -1 or less when no node is selected, and the tree is read only when
            // a node is selected. The list is reloaded only when that node is the search folder.
            trMain_->commitRetaining();
            if (currentNode_ >= 0 &&
                treeModel_->tree().data(currentNode_).id == catalogue::folder::kSearch)
                directoryFocusChanged(currentNode_);
        };
    }
    return *findWindow_;
}

void TfMain::aFindAllProductsExecute() {
    catalogue::TfFindProducts& w = findWindow();
    w.show();
    w.raise();
    w.activateWindow();
}

void TfMain::aAboutProgrammExecute() {
    catalogue::ShowAbout(db_, folders_, this);
}

// Clears askOnClose_, so closeEvent skips the confirmation.
void TfMain::closeWithoutQuestion() {
    askOnClose_ = false;
    close();
}

// A rejected question ignores the event and the window stays open. A failed post is reported, but
// closing goes on: timers stop, the layout is saved and the event is accepted.
void TfMain::closeEvent(QCloseEvent* event) {
    if (askOnClose_ && !ui_.ask("Вы действительно хотите закрыть программу?")) {
        event->ignore();
        return;
    }
    try {
        // A quantity still being typed is kept.
        for (data::DataSet* ds : {static_cast<data::DataSet*>(&qProducts()),
                                  static_cast<data::DataSet*>(&qFolderProducts())}) {
            // A data set that is open and not browsing holds an edit, so the edit is posted rather
            // than lost.
            if (ds->isOpen() && ds->state() != data::DataSetState::Browse) ds->post();
        }
    } catch (const std::exception& e) {
        ui_.message("Ошибка", e.what());
    }
    actionTimer_->stop();
    bannerTimer_->stop();
    // Only a window that has been shown writes its layout to the "MainClient" section set by
    // openDatabase.
    if (shown_) formSetup_->save(*this, QString::fromStdString(formSection_));
    event->accept();
}

}  // namespace zentra::app
