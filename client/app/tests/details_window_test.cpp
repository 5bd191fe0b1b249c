// The product details in the main window, offscreen over a copy of the demo catalogue: the
// panels for a product whose picture is found by its code, a corrupt picture (reported once,
// the panels stay), favourites, the analogue window and the full-size picture window.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <fstream>

#include "analog_window.h"
#include "database.h"
#include "dbgrid_ex.h"
#include "details_panels.h"
#include "main_window.h"
#include "picture_window.h"
#include "qt_ui.h"
#include "sql_dataset.h"
#include "statement.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::app;

namespace {

struct Ui : UserInterface {
    std::vector<std::string> messages;
    std::function<void()> duringMessage;  // runs while the message would be on screen
    void message(const std::string&, const std::string& text) override {
        messages.push_back(text);
        if (duringMessage) duringMessage();
    }
    bool ask(const std::string&) override { return true; }
    void wait(int) override {}
};

class DetailsWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        zentra::testing::copyTemplateDatabase("demo", home);
        folders.home = home.path();
        std::filesystem::create_directories(folders.productImages());
        db::ConnectParams p;
        p.database = folders.database().string();
        setup.open(p);
    }
    void TearDown() override {
        if (window) window->closeWithoutQuestion();
    }
    void show() {
        window = std::make_unique<TfMain>(db, folders, ui);
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
    }
    // Makes `id` current and waits for the details timer.
    void select(long long id) {
        ASSERT_TRUE(window->selectProduct(id)) << id;
        QTest::qWait(250);
    }
    db::Value stored(const std::string& sql) {
        db::Database other;
        db::ConnectParams p;
        p.database = folders.database().string();
        other.open(p);
        db::Statement st(other, sql);
        return st.executeScalar();
    }
    void run(const std::string& sql) {
        setup.executeImmediate(sql);
        setup.defaultTransaction().commitRetaining();
    }
    // Offered products of visible leaf groups, in FID order.
    std::vector<long long> offered(const std::string& condition) {
        db::Statement st(setup,
                         "SELECT FIRST 40 P.FID FROM TPRODUCTS P JOIN TDIRECTORIES D ON "
                         "D.FID = P.FIDDIRECTORIES WHERE P.FSTATE = 1 AND P.FCLIENTGROUPID = 0 "
                         "AND D.FPARENT <> 0 AND D.FNAME NOT STARTING WITH 'Новая коллекция' AND " +
                             condition + " ORDER BY P.FID");
        st.execute();
        std::vector<long long> ids;
        while (st.fetch())
            ids.push_back(st.value(0).toInt());
        return ids;
    }
    std::string code(long long id) {
        return stored("SELECT FNUMBER FROM TPRODUCTS WHERE FID = " + std::to_string(id)).toText();
    }
    QLabel* picture() { return window->findChild<QLabel*>("iProduct"); }
    QLabel* noPicture() { return window->findChild<QLabel*>("lNoPicture"); }
    QTreeView* attributes() { return window->findChild<QTreeView*>("vstAttrProduct"); }
    // The texts of the shown attribute rows, "name=value".
    QStringList shownAttributes() {
        QStringList out;
        QTreeView* v = attributes();
        for (int r = 0; r < v->model()->rowCount(); ++r)
            if (!v->isRowHidden(r, {}))
                out << v->model()->index(r, 0).data().toString() + "=" +
                           v->model()->index(r, 1).data().toString();
        return out;
    }

    zentra::testing::TempDir home;
    ProgramFolders folders;
    db::Database setup;
    db::Database db;
    Ui ui;
    std::unique_ptr<TfMain> window;
};

void writePicture(const std::filesystem::path& file, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(40, 120, 200));
    ASSERT_TRUE(img.save(QString::fromStdString(file.string()), "JPEG"));
}

// Answers the next modal dialog named `name` once it is up.
void answerNextDialog(const char* name, const char* edit, const QString& text, bool accept) {
    QTimer::singleShot(50, [=] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != name) {
            answerNextDialog(name, edit, text, accept);
            return;
        }
        if (edit) {
            auto* e = d->findChild<QLineEdit*>(edit);
            e->selectAll();
            e->insert(text);
        }
        if (accept)
            d->accept();
        else
            d->reject();
    });
}

}  // namespace

// The picture found by the product code is shown without a database write; a corrupt picture
// is reported once (also when the details run again while the report is up) and every panel
// keeps the previous product.
TEST_F(DetailsWindow, PictureFallbackAndACorruptPictureLeaveThePanelsAsTheyWere) {
    const auto ids = offered("P.FPICTURE IS NULL");
    ASSERT_GE(ids.size(), 2u);
    const long long good = ids[0], bad = ids[1];
    writePicture(folders.productImages() / (code(good) + ".jpg"), 300, 200);
    std::ofstream(folders.productImages() / "broken.jpg", std::ios::binary)
        << std::string("\xFF\xD8\xFF\xE0 not a picture at all", 26);
    run("UPDATE TPRODUCTS SET FPICTURE = 'broken.jpg' WHERE FID = " + std::to_string(bad));
    show();
    select(good);
    EXPECT_FALSE(picture()->isHidden());
    EXPECT_TRUE(noPicture()->isHidden());
    EXPECT_EQ(window->detailsPanels()->currentPicture().width(), 300);
    EXPECT_TRUE(
        stored("SELECT FPICTURE FROM TPRODUCTS WHERE FID = " + std::to_string(good)).isNull());
    const QStringList before = shownAttributes();
    ASSERT_GE(before.size(), 2);
    EXPECT_TRUE(before.last().startsWith(QString::fromUtf8("Изменен=")));
    const int nodes = attributes()->model()->rowCount();

    int nested = 0;
    ui.duringMessage = [&] {
        // The timer fires again while the first report is on screen.
        ++nested;
        window->detailsPanels()->ShowProductDetails(window->qProducts());
    };
    select(bad);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(nested, 1);
    EXPECT_NE(ui.messages[0].find("broken.jpg"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(window->detailsPanels()->currentProduct(), good);
    EXPECT_EQ(shownAttributes(), before);
    EXPECT_FALSE(picture()->isHidden());
    EXPECT_EQ(attributes()->model()->rowCount(), nodes);
}

// aFavoriteAdd stores the mark and shows it at once; aFavoriteDel removes it, and in the
// favourites folder it removes the row from the list.
TEST_F(DetailsWindow, FavouritesToggle) {
    const auto ids =
        offered("NOT EXISTS (SELECT 1 FROM TFAVORITEPRODUCT F WHERE F.FIDPRODUCTS = P.FID)");
    ASSERT_FALSE(ids.empty());
    const long long id = ids[0];
    show();
    select(id);
    auto* add = window->findChild<QAction*>("aFavoriteAdd");
    auto* del = window->findChild<QAction*>("aFavoriteDel");
    ASSERT_TRUE(add->isVisible());
    ASSERT_TRUE(del->isVisible());
    window->updateActions();
    ASSERT_TRUE(add->isEnabled());
    EXPECT_FALSE(del->isEnabled());
    const std::string count =
        "SELECT count(*) FROM TFAVORITEPRODUCT WHERE FIDPRODUCTS = " + std::to_string(id);
    add->trigger();
    EXPECT_EQ(stored(count).toInt(), 1);
    EXPECT_EQ(window->qProducts().value("FFAVORITE").toInt(), 1);
    EXPECT_EQ(window->qProducts().value("FID").toInt(), id);
    EXPECT_FALSE(add->isEnabled());
    ASSERT_TRUE(del->isEnabled());
    del->trigger();
    EXPECT_EQ(stored(count).toInt(), 0);
    EXPECT_EQ(window->qProducts().value("FFAVORITE").toInt(), 0);
    EXPECT_TRUE(add->isEnabled());

    add->trigger();
    ASSERT_TRUE(window->selectPath(QString::fromUtf8("Избранное")));
    auto& fav = window->qProducts();
    const int rows = fav.recordCount();
    bool found = false;
    for (fav.first(); !fav.eof(); fav.next())
        if ((found = fav.value("FID").toInt() == id)) break;
    ASSERT_TRUE(found);
    window->updateActions();
    del->trigger();
    EXPECT_EQ(stored(count).toInt(), 0);
    EXPECT_EQ(fav.recordCount(), rows - 1);
}

// The analogue window lists the other products of the group with the drawing rules; its add
// action stores the quantity and the main window's totals follow; closing it re-reads the main
// list's row.
TEST_F(DetailsWindow, AnalogueWindowListsTheGroupAndAddsToTheBasket) {
    run("UPDATE TPRODUCTS SET FQTY = 0, FAMOUNT = 0");
    const auto ids = offered(
        "P.FANALOGGROUP <> '' AND (SELECT count(*) FROM TPRODUCTS A WHERE A.FANALOGGROUP = "
        "P.FANALOGGROUP) >= 3");
    ASSERT_FALSE(ids.empty());
    const long long id = ids[0];
    const std::string group =
        stored("SELECT FANALOGGROUP FROM TPRODUCTS WHERE FID = " + std::to_string(id)).toText();
    const long long others = stored("SELECT count(*) FROM TPRODUCTS WHERE FANALOGGROUP = '" +
                                    group + "' AND FID <> " + std::to_string(id))
                                 .toInt();
    show();
    select(id);
    window->updateActions();
    auto* action = window->findChild<QAction*>("aShowAnalogList");
    ASSERT_TRUE(action->isVisible());
    ASSERT_TRUE(action->isEnabled());

    auto w = window->makeAnalogWindow();
    ASSERT_TRUE(w);
    auto& list = w->qProducts();
    ASSERT_EQ(list.recordCount(), others);
    for (list.first(); !list.eof(); list.next()) {
        EXPECT_NE(list.value("FID").toInt(), id);
        EXPECT_EQ(list.value("FANALOGGROUP").toText(), group);
    }
    list.first();
    const long long analogue = list.value("FID").toInt();
    const double price = list.value("FPRICE").toDouble();
    EXPECT_TRUE(w->addAction()->isEnabled());
    answerNextDialog("TfAddToBasket", "eQty", "2", true);
    w->addAction()->trigger();
    EXPECT_EQ(stored("SELECT FQTY FROM TPRODUCTS WHERE FID = " + std::to_string(analogue)).toInt(),
              2);
    EXPECT_NEAR(
        stored("SELECT FAMOUNT FROM TPRODUCTS WHERE FID = " + std::to_string(analogue)).toDouble(),
        2 * price, 0.005);
    EXPECT_TRUE(window->findChild<QLabel*>("lProducts")
                    ->text()
                    .startsWith(QString::fromUtf8("Кол-во: 2,00")));
    w.reset();

    // A product no longer offered is not added: the user's "yes" opens its analogues.
    run("UPDATE TPRODUCTS SET FSTATE = 0 WHERE FID = " + std::to_string(id));
    window->qProducts().refreshCurrentRow();
    int analogueRows = -1;
    std::function<void()> answer = [&] {
        auto* d = qobject_cast<catalogue::TfAnalogList*>(QApplication::activeModalWidget());
        if (!d) {
            QTimer::singleShot(50, answer);
            return;
        }
        analogueRows = d->qProducts().recordCount();
        d->reject();
    };
    QTimer::singleShot(50, answer);
    window->findChild<QAction*>("aAddToBasket")->trigger();
    EXPECT_EQ(analogueRows, others);
    EXPECT_EQ(stored("SELECT FQTY FROM TPRODUCTS WHERE FID = " + std::to_string(id)).toInt(), 0);
    run("UPDATE TPRODUCTS SET FSTATE = 1 WHERE FID = " + std::to_string(id));

    // Through the action: the window opens modally, the main row is read again afterwards.
    run("UPDATE TPRODUCTS SET FQTY = 5 WHERE FID = " + std::to_string(id));
    answerNextDialog("TfAnalogList", nullptr, {}, false);
    action->trigger();
    EXPECT_EQ(window->qProducts().value("FID").toInt(), id);
    EXPECT_EQ(window->qProducts().value("FQTY").toInt(), 5);
}

// The full-size picture: caption, status line, client area at the picture's width; a double
// click closes it.
TEST_F(DetailsWindow, PictureWindowIsAsWideAsThePicture) {
    const auto ids = offered("P.FPICTURE IS NULL");
    ASSERT_FALSE(ids.empty());
    writePicture(folders.productImages() / (code(ids[0]) + ".jpg"), 420, 260);
    show();
    select(ids[0]);
    auto w = window->makePictureWindow();
    ASSERT_TRUE(w);
    const auto& ds = window->qProducts();
    EXPECT_EQ(w->windowTitle().toStdString(),
              ds.value("FNUMBER").toText() + " - " + ds.value("FNAME").toText());
    EXPECT_TRUE(w->statusBar()->currentMessage().startsWith(
        QString::fromUtf8("Дата появления в каталоге ")));
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->width(), 420);
    EXPECT_EQ(w->height(), 260 + w->statusBar()->height());
    QTest::mouseDClick(w->pictureLabel(), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);
}

namespace {

struct ToolRun {
    int code;
    std::string out, err;
};

ToolRun browseDetails(const std::filesystem::path& home, long long id) {
    zentra::testing::TempDir tmp;
    const std::string cmd = std::string(ZENTRA_BROWSE) + " --home " + home.string() + " details " +
                            std::to_string(id) + " 2>" + tmp.file("err");
    ToolRun r{};
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(tmp.file("err"));
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

}  // namespace

// zentra-browse details reads the picture as the window does: the fallback name with its size,
// and a corrupt picture as an error with exit code 1.
TEST_F(DetailsWindow, BrowseToolNamesThePictureWithItsSize) {
    const auto ids = offered("P.FPICTURE IS NULL");
    ASSERT_GE(ids.size(), 2u);
    const std::string name = code(ids[0]) + ".jpg";
    writePicture(folders.productImages() / name, 321, 123);
    std::ofstream(folders.productImages() / "broken.jpg", std::ios::binary) << "\xFF\xD8 broken";
    run("UPDATE TPRODUCTS SET FPICTURE = 'broken.jpg' WHERE FID = " + std::to_string(ids[1]));
    setup.close();  // the embedded engine lets one process at a time open the file
    const ToolRun good = browseDetails(home.path(), ids[0]);
    ASSERT_EQ(good.code, 0) << good.err;
    EXPECT_EQ(good.out.substr(0, good.out.find('\n')), "picture: ProdImg/" + name + " 321x123");
    const ToolRun bad = browseDetails(home.path(), ids[1]);
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("ProdImg/broken.jpg"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("picture:"), std::string::npos);
}

// In the search results folder the group image shows the current product's own group.
TEST_F(DetailsWindow, SearchResultsShowTheProductsGroupImage) {
    const auto ids = offered("P.FPICTURE IS NULL");
    ASSERT_FALSE(ids.empty());
    std::filesystem::create_directories(folders.html());
    QImage img(60, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(
        img.save(QString::fromStdString((folders.html() / "own-group.png").string()), "PNG"));
    run("UPDATE TDIRECTORIES SET FDATA = 'own-group.png' WHERE FID = (SELECT FIDDIRECTORIES FROM "
        "TPRODUCTS WHERE FID = " +
        std::to_string(ids[0]) + ")");
    show();
    // The search results belong to the window's own connection.
    db::Database& own = window->database();
    own.executeImmediate("DELETE FROM TFINDRESULT");
    own.executeImmediate("INSERT INTO TFINDRESULT (FIDPRODUCTS) VALUES (" +
                         std::to_string(ids[0]) + ")");
    own.defaultTransaction().commitRetaining();
    ASSERT_TRUE(window->selectPath(QString::fromUtf8("Результаты поиска")));
    QTest::qWait(250);
    ASSERT_EQ(window->qProducts().recordCount(), 1);
    EXPECT_FALSE(window->findChild<QLabel*>("iDirImage")->isHidden());
    EXPECT_TRUE(window->findChild<QLabel*>("lNoDirImage")->isHidden());
    const QImage shown = window->findChild<QLabel*>("iDirImage")->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
}
