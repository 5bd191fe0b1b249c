// The product details half of the main window: the details panels behind the detail timer,
// favourites, the analogue window and the full-size picture window.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTextBrowser>
#include <QTreeView>

#include "add_to_basket_dialog.h"
#include "analog_window.h"
#include "browser_data.h"
#include "database.h"
#include "dbgrid_ex.h"
#include "details_panels.h"
#include "directory_tree_model.h"
#include "error_application.h"
#include "form_setup.h"
#include "main_window.h"
#include "picture_window.h"
#include "qt_ui.h"
#include "sql_dataset.h"
#include "statement.h"
#include "statements.h"
#include "text/format_settings.h"
#include "view_settings.h"

namespace zentra::app {

using namespace catalogue;

namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

}  // namespace

// Puts the details panels behind the detail timer (called once the widgets exist).
void TfMain::setupDetails() {
    DetailsWidgets w;
    w.picture = iProduct;
    w.noPicture = lNoPicture;
    w.description = mComments;
    w.attributes = findChild<QTreeView*>("vstAttrProduct");
    auto panels =
        std::make_unique<ProductDetailsPanels>(db_, trMain_.get(), folders_, currencyName(0), w);
    panels->setSearchFolder(
        [this] {
            return currentNode_ >= 0 &&
                   treeModel_->tree().data(currentNode_).id == catalogue::folder::kSearch;
        },
        [this](const std::string& image) {
            TDirectoryData d;
            d.image = image;
            showGroupImage(d);
        });
    panels->setErrorSink([this](const std::exception& e) { reportDetailsError(e); });
    panels->onPictureClicked([this] { ShowProductPicture(); });
    detailsPanels_ = panels.get();
    details_ = std::move(panels);
    pictureSetup_ = std::make_unique<formsetup::TNxFormSetup>(
        QString::fromStdString(folders_.home.string()), QString::fromStdString(db_.params().user));
}

// A picture that cannot be read goes to the application's error reporter (its window shows
// one error at a time); without one, to a message.
void TfMain::reportDetailsError(const std::exception& e) {
    auto* app = qobject_cast<gridlib::ErrorApplication*>(QCoreApplication::instance());
    if (app && app->reporter())
        app->reporter()->report(e, {}, "TfMain", "ShowProductDetails");
    else
        ui_.message("Ошибка", e.what());
}

bool TfMain::selectProduct(long long id) {
    db::Statement st(db_, "SELECT FIDDIRECTORIES FROM TPRODUCTS WHERE FID = :PID", trMain_.get());
    st.setParam("PID", db::Value(id));
    const db::Value group = st.executeScalar();
    if (group.isNull()) return false;
    const int node = treeModel_->tree().findById(group.toInt());
    if (node < 0) return false;
    vstDirectory->setCurrentIndex(treeModel_->indexOfNode(node));
    auto& ds = qProducts();
    if (!ds.isOpen()) return false;
    for (ds.first(); !ds.eof(); ds.next())
        if (ds.value("FID").toInt() == id) return true;
    return false;
}

std::unique_ptr<TfProductPicture> TfMain::makePictureWindow() {
    if (!detailsPanels_ || detailsPanels_->currentPicture().isNull()) return nullptr;
    auto& ds = qProducts();
    if (!ds.isOpen() || ds.isEmpty() || ds.value("FID").toInt() != detailsPanels_->currentProduct())
        return nullptr;
    const text::Date created = ds.value("FCREATEDATE").toDate();
    const std::string date =
        created.isValid() ? text::FormatSettings::russian().formatDate(created) : std::string();
    return std::make_unique<TfProductPicture>(
        detailsPanels_->currentPicture(),
        q(ds.value("FNUMBER").toText() + " - " + ds.value("FNAME").toText()),
        q("Дата появления в каталоге " + date), pictureSetup_.get(), this);
}

void TfMain::ShowProductPicture() {
    if (auto w = makePictureWindow()) w->exec();
}

std::unique_ptr<TfAnalogList> TfMain::makeAnalogWindow() {
    auto& ds = qProducts();
    if (!ds.isOpen() || ds.isEmpty()) return nullptr;
    const std::string group = ds.value("FANALOGGROUP").toText();
    if (group.empty()) return nullptr;
    NewProductRule rule{view_ && view_->highlightNew, view_ ? view_->daysNew : 1, today_};
    auto w = std::make_unique<TfAnalogList>(db_, *trMain_, data_->profile(),
                                            ds.value("FID").toInt(), group, rule, this);
    w->editQuantity = [](QWidget* parent, int& quantity, double price) {
        return orders::EditQuantity(parent, quantity, true, price);
    };
    w->onBasketChanged = [this] { RefreshBasketTotals(false); };
    return w;
}

// The analogues of the current product; afterwards the main list reads its current row again
// (an analogue's quantity may be the product's own row in another list).
void TfMain::aShowAnalogListExecute() {
    auto w = makeAnalogWindow();
    if (!w) return;
    w->exec();
    w.reset();
    qProducts().refreshCurrentRow();
    dbgProducts->viewport()->update();
    updateActions();
}

void TfMain::aFavoriteAddExecute() {
    auto& ds = qProducts();
    if (!ds.isOpen() || ds.isEmpty()) return;
    db::Statement st(db_, sql::kFavoriteAdd, trMain_.get());
    st.setParam("FIDPRODUCTS", db::Value(ds.value("FID").toInt()));
    st.execute();
    trMain_->commitRetaining();
    // The mark is the list's copy of what was just stored; posting the row would store only
    // its quantity and amount again.
    ds.setCachedValue(ds.fieldIndex("FFAVORITE"), db::Value(1));
    dbgProducts->viewport()->update();
    updateActions();
}

void TfMain::aFavoriteDelExecute() {
    auto& ds = qProducts();
    if (!ds.isOpen() || ds.isEmpty()) return;
    if (data_->productsAreFavorites()) {
        ds.remove();  // the favourites list's delete statement removes the mark
    } else {
        db::Statement st(db_, sql::kFavoriteDelete, trMain_.get());
        st.setParam("FIDPRODUCTS", db::Value(ds.value("FID").toInt()));
        st.execute();
        trMain_->commitRetaining();
        ds.setCachedValue(ds.fieldIndex("FFAVORITE"), db::Value(0));
    }
    dbgProducts->viewport()->update();
    updateActions();
}

}  // namespace zentra::app
