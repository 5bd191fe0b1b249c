// The browsing half of the main window: the show steps, the view settings, the group tree and
// what selecting a node does, the three lists with their drawing rules, the basket totals and
// the new-product period.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <cstdio>

#include "browser_data.h"
#include "browser_hooks.h"
#include "browser_icons.h"
#include "cell_look.h"
#include "database.h"
#include "dbgrid_ex.h"
#include "detail_debounce.h"
#include "details_panels.h"
#include "directory_tree_model.h"
#include "display_rules.h"
#include "form_setup.h"
#include "main_window.h"
#include "news_view.h"
#include "qt_ui.h"
#include "settings.h"
#include "settings_table.h"
#include "sql_dataset.h"
#include "text/cp1251.h"
#include "view_settings.h"

namespace zentra::app {

using namespace catalogue;

namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Replaces every column of the grid with the given list and calls columnsChanged once at the end.
// Each column except FQTY is read-only, so the quantity is the only cell a user can type into. A
// column keeps the SQL field name that addColumn gave it unless sqlName is non-empty.
void setColumns(grid::DBGridEx& g, const std::vector<ProductColumn>& cols) {
    g.clearColumns();
    for (const ProductColumn& c : cols) {
        grid::GridColumn& col = g.addColumn(q(c.field));
        col.setCaption({q(c.title)});
        col.setWidth(c.width);
        col.setVisible(c.visible);
        col.readOnly = c.field != "FQTY";
        if (!c.sqlName.empty()) col.fieldNameSQL = q(c.sqlName);
    }
    g.columnsChanged();
}

// A plain file name inside the folder (no separators, no "..").
bool plainFileName(const std::string& name) {
    // Rejects names such as "", "..", "img/a.png" or "..\\a.png", so a group's image name joined
    // onto the html folder cannot point outside it.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

}  // namespace

// Needs the grids, their datasets and the tree's selection model to exist already, since every one
// of them is dereferenced here. It sets the shared options and handlers on the three grids first,
// then binds the datasets, the starting columns and the per-list callbacks.
void TfMain::buildGrids() {
    const auto& images = gridImages();
    for (grid::DBGridEx* g : {dbgProducts, dbgFolderProducts, dbgOrders}) {
        g->images = images;
        // Rows are deleted only where that is the meaning of the list (the favourites mark,
        // unsent orders through their own action); F8 must not delete catalogue products or
        // sent orders.
        g->setOption(grid::GridOption::Delete, false);
        g->setOption(grid::GridOption::Insert, false);
        // Grid errors are rethrown only to reach their text, which is shown in a message box
        // titled "Ошибка".
        g->setErrorSink([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                ui_.message("Ошибка", ex.what());
            }
        });
        // The grid's yes/no question is answered by the user interface from the text alone; the
        // second argument is not used.
        g->setQuestion(
            [this](const QString& text, const QString&) { return ui_.ask(text.toStdString()); });
    }
    dbgOrders->readOnly = true;
    dbgProducts->setDataSet(&qProducts());
    dbgFolderProducts->setDataSet(&qFolderProducts());
    dbgOrders->setDataSet(&qOrders());
    // The product grid starts with every fixed column; showing the window removes what the
    // settings leave out and adds the attribute columns.
    setColumns(*dbgProducts, productColumns({}, true, false));
    setColumns(*dbgFolderProducts, basketColumns());
    setColumns(*dbgOrders, orderColumns());

    // Nothing is styled for negative rows or before the view settings are read. A field missing
    // from the dataset reads as an empty db::Value, so drawing still works without FCREATEDATE or
    // FANALOGCOUNT. The new-product rule is rebuilt for each cell from view_ and today_, so a
    // changed daysNew or setToday shows at the next repaint.
    dbgProducts->onDrawColumnData = [this](grid::GridColumn& c, grid::CellLook& look) {
        auto& ds = qProducts();
        if (look.row < 0 || !view_) return;
        auto at = [&](const char* f) {
            const int i = ds.fieldIndex(f);
            return i < 0 ? db::Value() : ds.valueAt(look.row, i);
        };
        const NewProductRule rule{view_->highlightNew, view_->daysNew, today_};
        applyCellStyle(productCellStyle(c.fieldName.toStdString(), at("FQTY").toDouble(),
                                        at("FCREATEDATE").toDate(), at("FANALOGCOUNT").toInt(),
                                        view_->showAnalogues, rule),
                       look);
    };
    // Basket cells are styled only by the row's FQTY.
    dbgFolderProducts->onDrawColumnData = [this](grid::GridColumn& c, grid::CellLook& look) {
        auto& ds = qFolderProducts();
        const int f = ds.fieldIndex("FQTY");
        if (look.row < 0 || f < 0) return;
        applyCellStyle(
            basketCellStyle(c.fieldName.toStdString(), ds.valueAt(look.row, f).toDouble()), look);
    };
    // Order cells are styled by the FSATUS field read as an integer.
    dbgOrders->onDrawColumnData = [this](grid::GridColumn& c, grid::CellLook& look) {
        auto& ds = qOrders();
        const int f = ds.fieldIndex("FSATUS");
        if (look.row < 0 || f < 0) return;
        applyCellStyle(orderCellStyle(c.fieldName.toStdString(), ds.valueAt(look.row, f).toInt()),
                       look);
    };

    // Every move of the product list restarts the detail timer; the type-ahead search detaches it.
    qProducts().afterScroll = [this](data::DataSet&) { debounce_->scrolled(); };
    dbgProducts->onBeforeAutoSearching = [this] { debounce_->beginAutoSearch(); };
    dbgProducts->onAfterAutoSearching = [this] { debounce_->endAutoSearch(); };

    // A quantity typed into either list changes the basket: totals follow once the post is done.
    auto productPosted = qProducts().afterPost;
    qProducts().afterPost = [this, productPosted](data::DataSet& d) {
        if (productPosted) productPosted(d);
        // singleShot(0) defers the refresh until the post has returned. A post in the product list
        // only reopens the basket (false), while a post in the basket reopens the product list
        // (true), so the other list shows the new quantity.
        QTimer::singleShot(0, this, [this] { RefreshBasketTotals(false); });
    };
    auto basketPosted = qFolderProducts().afterPost;
    qFolderProducts().afterPost = [this, basketPosted](data::DataSet& d) {
        if (basketPosted) basketPosted(d);
        QTimer::singleShot(0, this, [this] { RefreshBasketTotals(true); });
    };
    // Only a real node that differs from currentNode_ is handled. ReloadDirectoryTree sets
    // currentNode_ to -1, so after a reload the same node is loaded again.
    connect(vstDirectory->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const int node = treeModel_->nodeOf(current);
                if (node >= 0 && node != currentNode_) directoryFocusChanged(node);
            });
}

// The show steps run once, on the first show; later shows (e.g. after restoring a minimised
// window) only pass the event on.
void TfMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    runShowSteps();
}

void TfMain::runShowSteps() {
    // The splash window goes in every case, also when a step fails.
    struct SplashGuard {
        TfMain* w;
        ~SplashGuard() {
            if (w->splash_) {
                w->splash_->close();
                w->splash_->deleteLater();
                w->splash_ = nullptr;
            }
        }
    } guard{this};
    try {
        applyViewSettings();                      // 1
        ReloadDirectoryTree();                    // 2
        ShowNewsFolder();                         // 3
        clientDiscount_ = view_->clientDiscount;  // 4 (a bad value was reported, 0 used)
        // Each warning goes to stderr and to the status bar for 15 seconds. Each showMessage
        // replaces the previous one, so only the last warning stays visible.
        for (const auto& w : view_->warnings) {
            std::fprintf(stderr, "Zentra: %s\n", w.c_str());
            statusBar()->showMessage(q(w), 15000);
        }
        ShowUpdateDate();                                                  // 5
        // The saved layout is restored before the attribute columns are added, so
        // addAttrToMainProductList keeps restored widths and places.
        formSetup_->load(*this, QString::fromStdString(formSection_));     // 6
        addAttrToMainProductList();                                        // 7
        if (view_->highlightNew) setupNewsList();                          // 8
        // The popup actions are looked up by object name; one that is not found enters the list as
        // null.
        dbgProducts->popupActions = {findChild<QAction*>("aAddToBasket"),  // 9
                                     findChild<QAction*>("aFavoriteAdd"),
                                     findChild<QAction*>("aFavoriteDel"),
                                     findChild<QAction*>("aShowAnalogList")};
        // FSTATE always goes, and FANALOGCOUNT goes unless analogues are shown. The single
        // columnsChanged afterwards covers both removals.
        removeProductColumn(QStringLiteral("FSTATE"));  // 10
        if (!view_->showAnalogues) removeProductColumn(QStringLiteral("FANALOGCOUNT"));
        dbgProducts->columnsChanged();
        RefreshBasketTotals(false);  // 11
        data_->openOrders();         // 12
        placeBanner();               // 13
        // 14: the basket import button comes with the basket work.
        actionTimer_->start();
        updateActions();
    } catch (const std::exception& e) {
        ui_.message("Ошибка", e.what());
    }
}

void TfMain::applyViewSettings() {
    // The settings are read afresh from the database on each call, and the result replaces view_.
    view_ = std::make_unique<ViewSettings>(ViewSettings::read(db_));
    if (detailsPanels_) detailsPanels_->setCurrency(app::currencyName(view_->currency));
    const PanelLayout l =
        computePanelLayout(view_->picturePlace, view_->showDescription, view_->showAttributes);
    // The picture panel moves between the columns: under the tree on the left, on the right.
    if (l.picture == PicturePlace::Left) {
        // Adding the panel to a splitter takes it out of the splitter it was in. insertWidget(1)
        // puts it second in the right column.
        pLeft->addWidget(suiImages);
    } else {
        pRight->insertWidget(1, suiImages);
    }
    suiImages->setVisible(l.pictureVisible);
    suiDescription->setVisible(l.descriptionVisible);
    suiAttributes->setVisible(l.attributesVisible);
    suiDirImage->setVisible(true);
    pRight->setVisible(l.rightColumnVisible);
    // Heights: a panel "aligned to the top" keeps 200 pixels, one that fills takes the rest.
    QList<int> sizes;
    // The sizes are shares of the column's height. Filling panels get 1000, the group image 120
    // and the others 200, so for example a fixed picture above a filling description splits about
    // 200:1000. The attributes panel always fills.
    for (int i = 0; i < pRight->count(); ++i) {
        QWidget* w = pRight->widget(i);
        const bool fills = (w == suiDescription && l.descriptionFillsColumn) ||
                           (w == suiImages && l.pictureFillsColumn) || w == suiAttributes;
        sizes << (fills ? 1000 : w == suiDirImage ? 120 : 200);
    }
    pRight->setSizes(sizes);
    // The left column then gives the tree about 500 parts to the picture's 200.
    if (l.picture == PicturePlace::Left) pLeft->setSizes({500, 200});
    const QString caption = q(view_->caption);
    setWindowTitle(caption);
    QApplication::setApplicationName(caption);
    treeModel_->setNewColumn(view_->highlightNew);
    // The second tree column is fixed at 55 pixels. The third, the new-products column, is fixed
    // at 45 only while highlighting new products.
    vstDirectory->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    vstDirectory->header()->resizeSection(1, 55);
    if (view_->highlightNew) {
        vstDirectory->header()->setSectionResizeMode(2, QHeaderView::Fixed);
        vstDirectory->header()->resizeSection(2, 45);
    }
    // The profile comes from the program folder's ini plus the analogue setting, and is set before
    // the totals and the lists are read.
    const app::ClientProfile profile = app::ClientProfile::fromIni(folders_.ini());
    data_->setProfile(
        {profile.discountType, profile.discount, profile.clientGroups, view_->showAnalogues});
    RefreshBasketTotals(false);
    // The debounce is reattached and nudged once, so the details of the current row load.
    debounce_->setAttached(true);
    debounce_->scrolled();
    bannersOn_ = true;
    // A banner that fails is only logged to stderr; the banner timer still starts.
    try {
        banner_->ShowActiveBanner();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Zentra: баннер не показан: %s\n", e.what());
    }
    bannerTimer_->start();
}

void TfMain::ReloadDirectoryTree() {
    // The main transaction is committed but kept open before the tree is read.
    trMain_->commitRetaining();
    currentNode_ = -1;
    TreeOptions o;
    o.today = today_;
    // view_ may still be null here; the tree is then built without highlighting and with a one-day
    // period.
    o.highlightNew = view_ && view_->highlightNew;
    o.daysNew = view_ ? view_->daysNew : 1;
    o.clientGroups = data_->profile().clientGroups;
    try {
        treeModel_->setTree(buildDirectoryTree(db_, o));
    } catch (const std::exception& e) {
        // Never half a tree: an empty one and the reason.
        treeModel_->setTree({});
        ui_.message("Ошибка", std::string("Дерево групп не построено: ") + e.what());
        return;
    }
    const auto& top = treeModel_->tree().topLevel();
    // Selecting the first top-level node fires currentChanged. Since currentNode_ is now -1, that
    // node's list opens.
    if (!top.empty()) vstDirectory->setCurrentIndex(treeModel_->indexOfNode(top.front()));
}

void TfMain::ShowNewsFolder() {
    // Without a news folder in the tree, the selection stays as it is.
    const int node = treeModel_->tree().findById(folder::kNews);
    if (node < 0) return;
    vstDirectory->setCurrentIndex(treeModel_->indexOfNode(node));
    vstDirectory->setFocus();
}

void TfMain::ShowUpdateDate() {
    const std::string date = app::readSetting(db_, catalogue::setting::kUpdateDate);
    // The stored date text is shown as is after "от ".
    lUpdateDate->setText(QStringLiteral("от ") + q(date));
    lUpdateDate->setVisible(true);
}

bool TfMain::selectPath(const QString& path) {
    const DirectoryTree& t = treeModel_->tree();
    int node = -1;
    // An empty path picks the first top-level node whose dirType is non-negative and that has
    // children; e.g. a news folder without subgroups is passed over.
    if (path.isEmpty()) {
        for (int top : t.topLevel()) {
            if (t.data(top).dirType >= 0 && !t.nodes()[static_cast<size_t>(top)].children.empty()) {
                node = top;
                break;
            }
        }
    } else {
        node = t.findByPath(path.toStdString());
    }
    if (node < 0) return false;
    const QModelIndex index = treeModel_->indexOfNode(node);
    vstDirectory->setCurrentIndex(index);
    // The found node is also expanded and scrolled into view, so a deep path becomes visible.
    vstDirectory->expand(index);
    vstDirectory->scrollTo(index);
    return true;
}

void TfMain::directoryFocusChanged(int node) {
    currentNode_ = node;
    try {
        const TDirectoryData d = treeModel_->tree().data(node);
        // The news folder shows preview.htm, loaded only when the first news page was built. The
        // page switches to news either way, and the product list is not reopened.
        if (d.id == folder::kNews) {
            const auto page = folders_.html() / "preview.htm";
            if (news_->buildFirstNewsPage(page)) showPageFile(NewsViewer, page, folders_.html());
            pages_->setCurrentWidget(Module_ListNews);
            return;
        }
        pages_->setCurrentWidget(Module_ListProduct);
        // 1. Comments in the page frame.
        if (!d.comments.empty()) {
            const HtmlFrame frame = HtmlFrame::forFolder(folders_);
            mDirComments->setSearchPaths({q(folders_.html().string())});
            mDirComments->setHtml(
                q(frame.page(d.name, "<span class=\"news_text\">" + d.comments + "</span>")));
            pDirComments->setVisible(true);
        } else {
            pDirComments->setVisible(false);
        }
        // 2. The group image.
        showGroupImage(d);
        // 3. No product picture until details load; the header names the node.
        iProduct->clear();
        pProdHeader->setText(q(d.name));
        // 4. The list, reopened with the scroll handler detached.
        dbgProducts->setUpdatesEnabled(false);
        debounce_->setAttached(false);
        struct Restore {
            TfMain* w;
            ~Restore() {
                w->debounce_->setAttached(true);
                w->dbgProducts->setUpdatesEnabled(true);
            }
        } restore{this};
        data_->openProducts(d);
        // Rows can be deleted only when the opened list is the favourites.
        dbgProducts->setOption(grid::GridOption::Delete, data_->productsAreFavorites());
        // The group-name column shows only in the New, Favourites and Search folders, whose lists
        // draw on many groups.
        if (grid::GridColumn* dir = dbgProducts->findColumn(QStringLiteral("DIRNAME")))
            dir->setVisible(d.id == folder::kNew || d.id == folder::kFavorites ||
                            d.id == folder::kSearch);
        debounce_->setAttached(true);
        qProducts().first();
        // The direct call restarts the detail timer for the new list even if moving to the first
        // row raised no scroll.
        debounce_->scrolled();
    } catch (const std::exception& e) {
        // currentNode_ is already set, so reselecting the same node does not retry the load.
        ui_.message("Ошибка - vstDirectoryFocusChanged", e.what());
    }
}

void TfMain::showGroupImage(const TDirectoryData& d) {
    const auto file = folders_.html() / d.image;
    // With no usable file, the image is hidden and the "no picture" label is shown.
    if (!plainFileName(d.image) || !std::filesystem::is_regular_file(file)) {
        iDirImage->setVisible(false);
        lNoDirImage->setVisible(true);
        return;
    }
    lNoDirImage->setVisible(false);
    QPixmap pm;
    if (!pm.load(q(file.string()))) {
        // An unreadable file hides the image but leaves the "no picture" label hidden too.
        iDirImage->setVisible(false);  // unreadable picture: only the image goes
        return;
    }
    // The image is scaled to fit 220×110 while keeping its shape; e.g. 440×110 becomes 220×55.
    iDirImage->setPixmap(pm.scaled(QSize(220, 110), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    iDirImage->setVisible(true);
}

void TfMain::RefreshBasketTotals(bool reloadProductList) {
    const auto sums = data_->basketSums();
    // The currency is 0 until the view settings exist. With no sums, the basket quantity counts as
    // 0.
    lProducts->setText(q(basketTotalsText(sums, clientDiscount_, view_ ? view_->currency : 0)));
    basketQuantity_ = sums ? sums->quantity : 0;
    if (reloadProductList) {
        // The news node has no product list, so it is not reopened.
        if (currentNode_ >= 0 && treeModel_->tree().data(currentNode_).id != folder::kNews) {
            const int row = qProducts().recNo();
            data_->openProducts(treeModel_->tree().data(currentNode_));
            // The cursor goes back to the same row number, not to the same product. A recNo of 0
            // leaves the list at its opening position.
            if (row > 0) qProducts().moveTo(row);
        }
    } else {
        // Without a product reload, only the basket list is reopened.
        data_->openBasket();
    }
}

void TfMain::ClearBasket() {
    // The first refresh reopens the emptied basket; the second reopens the product list so its
    // quantities clear. The news page has no list to reopen.
    data_->clearBasket();
    RefreshBasketTotals(false);
    if (currentNode_ >= 0 && treeModel_->tree().data(currentNode_).id != folder::kNews)
        RefreshBasketTotals(true);
}

void TfMain::addAttrToMainProductList() {
    // Adds the missing "attr_i" columns and titles them; restored widths and places of existing
    // ones stay. Columns beyond the attributes there are go.
    try {
        const auto titles = listAttributeTitles(db_);
        // Titles map to attr_1, attr_2 and so on. New columns are 90 wide and read-only, and the
        // captions and title look are reset on every call.
        for (size_t i = 0; i < titles.size(); ++i) {
            const QString field = QStringLiteral("attr_%1").arg(i + 1);
            grid::GridColumn* c = dbgProducts->findColumn(field);
            if (!c) {
                c = &dbgProducts->addColumn(field);
                c->setWidth(90);
                c->fieldNameSQL = field;
                c->readOnly = true;
            }
            c->setCaption({q(titles[i])});
            c->title.frame = grid::TitleFrame::UltraFlat;
            c->title.color = QColor(231, 231, 231);
            c->title.font.setBold(false);
            c->font.setBold(false);
        }
        // With 3 titles, attr_4 through attr_10 are removed; columns past attr_10 are not looked
        // at.
        for (size_t j = titles.size() + 1; j <= 10; ++j)
            removeProductColumn(QStringLiteral("attr_%1").arg(j));
        dbgProducts->columnsChanged();
    } catch (const std::exception& e) {
        ui_.message("Ошибка - AddAttrToMainProductList", e.what());
    }
}

void TfMain::removeProductColumn(const QString& field) {
    // Walking backwards keeps the indexes still to visit valid after a removal. Every match, in
    // any letter case, is removed.
    for (int i = dbgProducts->columnCount() - 1; i >= 0; --i)
        if (dbgProducts->column(i).fieldName.compare(field, Qt::CaseInsensitive) == 0)
            dbgProducts->removeColumn(i);
}

void TfMain::setupNewsList() {
    sbNewsList->setVisible(true);
    sbNewsList->setText({});
    QAction* match = nullptr;
    // The menu item whose data equals daysNew is checked. With no match, the button names the
    // number of days itself.
    for (QAction* a : pmNewsList->actions()) {
        a->setChecked(a->data().toInt() == view_->daysNew);
        if (a->isChecked()) match = a;
    }
    sbNewsList->setText(match ? QStringLiteral("новые товары: ") + match->text()
                              : QStringLiteral("новые товары: за %1дней").arg(view_->daysNew));
}

void TfMain::chooseNewsPeriod(QAction* item) {
    const int days = item->data().toInt();
    // Only the chosen item stays checked. Choosing the current period changes nothing more.
    for (QAction* a : pmNewsList->actions())
        a->setChecked(a == item);
    if (days == view_->daysNew) return;
    // The current node's id is remembered because ReloadDirectoryTree moves the selection to the
    // first top-level node.
    const long long remembered = currentNode_ >= 0 ? treeModel_->tree().data(currentNode_).id : -1;
    view_->daysNew = days;
    try {
        // A failed save is reported, yet the new period stays in memory and the tree is still
        // rebuilt with it.
        app::writeConst(db_, catalogue::setting::kNewDays, std::to_string(days), true);
        trMain_->commitRetaining();
    } catch (const std::exception& e) {
        ui_.message("Ошибка", e.what());
    }
    sbNewsList->setText(QStringLiteral("новые товары: ") + item->text());
    ReloadDirectoryTree();
    // The remembered node is selected again by id, when it still exists in the rebuilt tree.
    const int node = treeModel_->tree().findById(remembered);
    if (node >= 0) {
        vstDirectory->setCurrentIndex(treeModel_->indexOfNode(node));
        vstDirectory->setFocus();
    }
}

void TfMain::placeBanner() {
    // The banner sits at the right edge, 1 pixel in, just under the menu bar. It takes the height
    // of the toolbar named "ToolBar", or 30 without it, and is raised above the other widgets.
    const int top = menuBar()->height();
    int h = 30;
    if (auto* bar = findChild<QToolBar*>("ToolBar")) h = bar->height();
    pBanner->setGeometry(width() - pBanner->width() - 1, top, pBanner->width(), h);
    pBanner->raise();
}

void TfMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The banner is placed again on each resize, so it stays at the right edge.
    placeBanner();
}

void TfMain::afterCatalogueUpdate(bool newsAdded) {
    // Before the first show nothing is done, because the show steps read the date and the tree
    // themselves. News brought by an update is opened after the tree is rebuilt.
    if (!shown_) return;
    ShowUpdateDate();
    ReloadDirectoryTree();
    if (newsAdded) ShowNewsFolder();
}

}  // namespace zentra::app
