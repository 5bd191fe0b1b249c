// The main window of the client: the catalogue browser. On the left the group tree with its
// special folders, in the middle the product list of the selected node (or the news page) over
// the basket and its totals, on the right the product picture, description and attributes; the
// orders on a second page. The rules it follows live in plain classes of client/catalogue
// (tree, product list, layout, totals, drawing, action rules, detail debounce); this class
// wires them to widgets.
#pragma once

#include <QMainWindow>
#include <memory>

#include "app_services.h"
#include "load_update_window.h"
#include "text/datetime.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTextBrowser;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;

namespace zentra::db {
class Database;
class Transaction;
}  // namespace zentra::db
namespace zentra::data {
class SqlDataSet;
}
namespace zentra::grid {
class DBGridEx;
class GridServices;
class AutomationReportFactory;
class ServiceUi;
}  // namespace zentra::grid
namespace zentra::catalogue {
class BrowserData;
class DetailDebounce;
class DirectoryTreeModel;
class ProductDetailsHook;
class ProductDetailsPanels;
class TfAnalogList;
class TfProductPicture;
class NewsPageHook;
class BannerHook;
class TfFindProducts;
struct TDirectoryData;
struct ViewSettings;
}  // namespace zentra::catalogue

namespace zentra::formsetup {
class TNxFormSetup;
}
namespace zentra::help {
class TChmHelp;
}

namespace zentra::app {

class UserInterface;

class TfMain : public QMainWindow {
    Q_OBJECT
  public:
    // Opens the database of the program folder; throws db::DbError when it cannot.
    TfMain(db::Database& db, ProgramFolders folders, UserInterface& ui, QWidget* parent = nullptr);
    ~TfMain() override;

    db::Database& database() { return db_; }
    db::Transaction& trMain() { return *trMain_; }
    const ProgramFolders& folders() const { return folders_; }
    const std::string& formSection() const { return formSection_; }

    // The splash window to close when this window is first shown.
    void setSplash(QWidget* splash) { splash_ = splash; }
    // Closes the window as the user's "yes" would, without asking (the program is being ended
    // from outside, e.g. by SIGTERM).
    void closeWithoutQuestion();

    // How aLoadUpdate asks for the package file; tests answer instead of a file dialog.
    void setPackageChooser(updates::PackageChooser chooser) {
        packageChooser_ = std::move(chooser);
    }
    // The day counted from (tree periods, new products); today unless a test fixes it.
    void setToday(text::Date d) { today_ = d; }

    // Interfaces other parts of the program use.
    void ReloadDirectoryTree();
    void RefreshBasketTotals(bool reloadProductList);
    void ClearBasket();
    void ShowNewsFolder();
    void ShowUpdateDate();
    // Selects the node named by names from the top ("Электроинструмент/Дрели") and expands it;
    // an empty path selects the first top-level group with subgroups. False when not found.
    bool selectPath(const QString& path);
    // Re-reads the enable rules of the actions (done on a timer while the window runs).
    void updateActions();
    // Selects the group of product `id` as the tree shows it and makes the product current;
    // false when it is not listed there.
    bool selectProduct(long long id);
    // The windows of the current product, made but not shown (ShowProductPicture and
    // aShowAnalogListExecute show them modally; screenshots show them as they are). Null when
    // the product has no picture, or no analogue group.
    std::unique_ptr<catalogue::TfProductPicture> makePictureWindow();
    std::unique_ptr<catalogue::TfAnalogList> makeAnalogWindow();
    catalogue::ProductDetailsPanels* detailsPanels() const { return detailsPanels_; }

    data::SqlDataSet& qProducts();
    data::SqlDataSet& qFolderProducts();
    data::SqlDataSet& qOrders();
    catalogue::DirectoryTreeModel& treeModel() { return *treeModel_; }
    // The per-user layout store of this window (section "MainClient").
    formsetup::TNxFormSetup& formSetup() { return *formSetup_; }
    // The help file of the program folder ("Help\Help.chm", or the "Help" folder of pages),
    // opened at its start page by F1 anywhere on the window.
    help::TChmHelp& chmHelp() { return *chmHelp_; }

  public slots:
    void aSetupExecute();
    // Installs an update package from a local file; catalogueUpdated follows every run, also a
    // cancelled choice (nothing changed then), so the browser re-reads what it shows.
    void aLoadUpdateExecute();
    // Fetches updates from the update server through the wizard; catalogueUpdated follows.
    void aLoadSiteUpdateExecute();
    void aClearOrderExecute();
    void aDeleteOrderExecute();
    void aHelpExecute();
    // The search window (created once, then shown again) and the About box.
    void aFindAllProductsExecute();
    void aAboutProgrammExecute();
    // Basket and order actions (main_window_orders.cpp).
    void aAddToBasketExecute();
    void aEditBasketExecute();
    void aDelBasketExecute();
    void aNewOrderExecute();
    void aOpenOrderExecute();
    void aCopyOrderExecute();
    void aExecuteClientInfoExecute();
    void importBasketExecute();
    // Product details (main_window_details.cpp): favourites, analogues, the full-size picture.
    void aFavoriteAddExecute();
    void aFavoriteDelExecute();
    void aShowAnalogListExecute();
    void ShowProductPicture();
    // Quick reports (main_window_print.cpp): a list as it is shown, or the group tree; a
    // `resultFile` writes the report there without a window.
    void quickReportOfGrid(grid::DBGridEx& g, const QString& title,
                           const std::string& resultFile = {});
    void quickReportOfTree(const std::string& resultFile = {});

  signals:
    // The catalogue may have changed (an update was installed); newsAdded when it brought news.
    void catalogueUpdated(bool newsAdded);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void openDatabase();
    void buildWidgets();
    void buildActions();
    void buildGrids();
    void runShowSteps();
    void applyViewSettings();
    void addAttrToMainProductList();
    void removeProductColumn(const QString& field);
    void setupNewsList();
    void chooseNewsPeriod(QAction* item);
    void placeBanner();
    void directoryFocusChanged(int node);
    void showGroupImage(const catalogue::TDirectoryData& d);
    void afterCatalogueUpdate(bool newsAdded);
    void connectOrderActions();
    void setupImportButton(QToolBar& tools);
    void addQuickReportActions();
    void setupDetails();
    void reportDetailsError(const std::exception& e);
    catalogue::TfFindProducts& findWindow();

    db::Database& db_;
    ProgramFolders folders_;
    UserInterface& ui_;
    std::unique_ptr<db::Transaction> trMain_;
    std::string formSection_;
    QWidget* splash_ = nullptr;
    updates::PackageChooser packageChooser_ = updates::fileDialogChooser();
    bool askOnClose_ = true;
    bool shown_ = false;
    text::Date today_ = text::Date::today();

    // Window state.
    std::unique_ptr<catalogue::ViewSettings> view_;
    std::unique_ptr<catalogue::BrowserData> data_;
    int currentNode_ = -1;
    double clientDiscount_ = 0;
    double basketQuantity_ = 0;
    bool bannersOn_ = false;

    // Widgets.
    QTabWidget* PageControl = nullptr;
    QSplitter* mainSplitter_ = nullptr;
    QSplitter* pLeft = nullptr;
    QSplitter* pCenter_ = nullptr;
    QSplitter* pRight = nullptr;
    QTreeView* vstDirectory = nullptr;
    catalogue::DirectoryTreeModel* treeModel_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* Module_ListProduct = nullptr;
    QWidget* Module_ListNews = nullptr;
    QLabel* pProdHeader = nullptr;
    QWidget* pDirComments = nullptr;
    QTextBrowser* mDirComments = nullptr;
    QTextBrowser* NewsViewer = nullptr;
    grid::DBGridEx* dbgProducts = nullptr;
    QWidget* pBasket = nullptr;
    grid::DBGridEx* dbgFolderProducts = nullptr;
    QLabel* lProducts = nullptr;
    grid::DBGridEx* dbgOrders = nullptr;
    QWidget* suiImages = nullptr;
    QLabel* iProduct = nullptr;
    QLabel* lNoPicture = nullptr;
    QWidget* suiDescription = nullptr;
    QTextBrowser* mComments = nullptr;
    QWidget* suiAttributes = nullptr;
    QWidget* suiDirImage = nullptr;
    QLabel* iDirImage = nullptr;
    QLabel* lNoDirImage = nullptr;
    QWidget* pBanner = nullptr;
    QLabel* BannerViewer = nullptr;
    QToolButton* sbNewsList = nullptr;
    QMenu* pmNewsList = nullptr;
    QLabel* lUpdateDate = nullptr;
    QTimer* detailTimer_ = nullptr;
    QTimer* bannerTimer_ = nullptr;
    QTimer* actionTimer_ = nullptr;
    catalogue::TfFindProducts* findWindow_ = nullptr;

    std::unique_ptr<grid::ServiceUi> serviceUi_;
    std::unique_ptr<grid::AutomationReportFactory> reportFactory_;
    std::unique_ptr<grid::GridServices> productServices_, basketServices_, orderServices_;
    std::unique_ptr<catalogue::DetailDebounce> debounce_;
    struct TimerAdapter;
    std::unique_ptr<TimerAdapter> timerAdapter_;
    std::unique_ptr<catalogue::ProductDetailsHook> details_;
    catalogue::ProductDetailsPanels* detailsPanels_ = nullptr;  // details_, when it is ours
    std::unique_ptr<formsetup::TNxFormSetup> pictureSetup_;
    std::unique_ptr<catalogue::NewsPageHook> news_;
    std::unique_ptr<catalogue::BannerHook> banner_;
    std::unique_ptr<formsetup::TNxFormSetup> formSetup_;
    help::TChmHelp* chmHelp_ = nullptr;  // a child of the window
};

}  // namespace zentra::app
