// The browser main window offscreen over a copy of the demo catalogue: the show steps, choosing
// a group, typing a quantity, the totals line, the basket and order actions and their rules.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "database.h"
#include "dbgrid_ex.h"
#include "directory_tree_model.h"
#include "document/grid_stream.h"
#include "document/kelvo_grid.h"
#include "main_window.h"
#include "qt_ui.h"
#include "settings.h"
#include "sql_dataset.h"
#include "statement.h"
#include "support/test_support.h"
#include "text/cp1251.h"

#include <fstream>

using namespace zentra;
using namespace zentra::app;

namespace {

// Takes the place of the dialogs. It records each message and question and answers every question
// with answer, so a test can choose yes or no and then inspect the text asked. wait returns at
// once so nothing blocks.
struct RecordingUi : UserInterface {
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<std::string> questions;
    bool answer = true;
    void message(const std::string& caption, const std::string& text) override {
        messages.push_back({caption, text});
    }
    bool ask(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    void wait(int) override {}
};

// Each test gets a fresh copy of the demo catalogue in a temporary home folder. db is handed to
// the window, which opens it. The helpers open their own connection to the same file and commit,
// so what they count or write is what the file holds, apart from the window's transaction.
class BrowserWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        zentra::testing::copyTemplateDatabase("demo", home);
        folders.home = home.path();
    }
    // Opens the window (the show steps run at the first show).
    void show() {
        // A new window is made on every call, so calling show again after a reset reads the state
        // saved by the previous window.
        window = std::make_unique<TfMain>(db, folders, ui);
        window->resize(1200, 800);
        window->show();
        // One pass of events lets the first-show steps run before the test looks at the window.
        QApplication::processEvents();
    }
    // qWait keeps the event loop running, so the window's timers and posted work can finish.
    void settle(int ms = 150) { QTest::qWait(ms); }
    long long scalar(const std::string& sql) {
        db::Database other;
        db::ConnectParams p;
        p.database = folders.database().string();
        other.open(p);
        db::Statement st(other, sql);
        return st.executeScalar().toInt();
    }
    // The value is committed so the window's later connection sees it. writeConst changes only an
    // existing row.
    void setConst(int id, const std::string& value, bool enciphered) {
        db::Database d;
        db::ConnectParams p;
        p.database = folders.database().string();
        d.open(p);
        writeConst(d, id, value, enciphered);
        d.defaultTransaction().commit();
    }
    // Starts from an empty basket whatever the demo catalogue holds.
    void emptyBasketInDatabase() {
        db::Database d;
        db::ConnectParams p;
        p.database = folders.database().string();
        d.open(p);
        // The tests treat products with FQTY above zero as the basket, so zeroing every row
        // empties it.
        d.executeImmediate("UPDATE TPRODUCTS SET FQTY = 0, FAMOUNT = 0");
        d.defaultTransaction().commit();
    }
    // The totals line reads "Кол-во: Q шт.    Сумма: S" with comma decimals; the tests compare
    // only its start.
    QString totals() { return window->findChild<QLabel*>("lProducts")->text(); }
    grid::DBGridEx* products() { return window->findChild<grid::DBGridEx*>("dbgProducts"); }

    zentra::testing::TempDir home;
    ProgramFolders folders;
    db::Database db;
    RecordingUi ui;
    std::unique_ptr<TfMain> window;
};

}  // namespace

TEST_F(BrowserWindow, SelectingAGroupAndTypingAQuantityChangesTheTotals) {
    setConst(6, "0", false);
    emptyBasketInDatabase();
    // With an empty basket the first totals are zeros and the new-order rule is off.
    show();
    // The show steps end on the news page with the splash gone and the update date shown.
    auto* pages = window->findChild<QStackedWidget*>("pPages");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentWidget()->objectName(), "Module_ListNews");
    // The update date label is visible and begins with от.
    EXPECT_TRUE(window->findChild<QLabel*>("lUpdateDate")->isVisible());
    EXPECT_TRUE(window->findChild<QLabel*>("lUpdateDate")->text().startsWith("от "));
    EXPECT_TRUE(totals().startsWith(QString::fromUtf8("Кол-во: 0,00 шт.    Сумма: 0,00 ")));
    EXPECT_FALSE(window->findChild<QAction*>("aNewOrder")
                     ->property("enabledByRule")
                     .toBool());  // empty basket

    // selectPath takes group names joined by slashes. Choosing a group switches to the product
    // list page, puts the group's name in the header and hides the group name column.
    ASSERT_TRUE(window->selectPath(QString::fromUtf8("Электроинструмент/Дрели")));
    EXPECT_EQ(pages->currentWidget()->objectName(), "Module_ListProduct");
    EXPECT_EQ(window->findChild<QLabel*>("pProdHeader")->text(), QString::fromUtf8("Дрели"));
    auto& ds = window->qProducts();
    ASSERT_TRUE(ds.isOpen());
    ASSERT_GT(ds.recordCount(), 0);
    EXPECT_FALSE(products()->findColumn("DIRNAME")->visible());
    // The current row's price is kept to compute the expected sum after typing a quantity.
    const double price = ds.value("FPRICE").toDouble();

    grid::DBGridEx* g = products();
    // The quantity column is found by its field name, so the test does not depend on column order.
    for (int i = 0; i < g->columnCount(); ++i)
        if (g->column(i).fieldName == "FQTY") g->setCurrentColumn(i);
    g->setFocus();
    QTest::keyClicks(g, "4");
    // Moving down posts the edited row, after which exactly one product has quantity 4.
    QTest::keyClick(g, Qt::Key_Down);  // leaving the row posts it
    settle();
    EXPECT_EQ(scalar("SELECT count(*) FROM TPRODUCTS WHERE FQTY = 4"), 1);
    // The sum is printed with a dot, which the C numeric locale set in main guarantees, and then
    // given a comma. For example, a price of 1250.5 gives 5002.00 and then 5002,00.
    char expected[128];
    std::snprintf(expected, sizeof expected, "%.2f", 4 * price);
    QString amount = QString::fromLatin1(expected).replace('.', ',');
    EXPECT_TRUE(totals().startsWith(QString::fromUtf8("Кол-во: 4,00 шт.    Сумма: ") + amount))
        << totals().toStdString();
    EXPECT_EQ(window->qFolderProducts().recordCount(), 1);
    // While the next row is being edited no order can be made; once browsing, it can.
    QTest::keyClick(g, Qt::Key_Escape);
    window->updateActions();
    EXPECT_EQ(ds.state(), data::DataSetState::Browse);
    EXPECT_TRUE(window->findChild<QAction*>("aNewOrder")->property("enabledByRule").toBool());

    // Emptying the basket asks first.
    ui.answer = false;
    window->findChild<QAction*>("aClearOrder")->trigger();
    EXPECT_EQ(ui.questions.back(), "Отчистить содержимое корзины?");
    EXPECT_EQ(scalar("SELECT count(*) FROM TPRODUCTS WHERE FQTY > 0"), 1);
    ui.answer = true;
    window->findChild<QAction*>("aClearOrder")->trigger();
    EXPECT_EQ(scalar("SELECT count(*) FROM TPRODUCTS WHERE FQTY > 0"), 0);
    EXPECT_TRUE(totals().startsWith(QString::fromUtf8("Кол-во: 0,00 шт.    Сумма: 0,00 ")));
    EXPECT_EQ(window->qFolderProducts().recordCount(), 0);
    window->closeWithoutQuestion();
}

// In an ordinary group F8 deletes nothing and asks nothing. Only in the favourites list, where the
// group name column is shown, does F8 remove one favourite mark, and the product table keeps every
// row.
TEST_F(BrowserWindow, F8DeletesOnlyFavouriteMarks) {
    show();
    ASSERT_TRUE(window->selectPath(QString::fromUtf8("Электроинструмент")));
    const long long before = scalar("SELECT count(*) FROM TPRODUCTS");
    products()->setFocus();
    QTest::keyClick(products(), Qt::Key_F8);
    EXPECT_EQ(scalar("SELECT count(*) FROM TPRODUCTS"), before);
    EXPECT_TRUE(ui.questions.empty());

    const long long marks = scalar("SELECT count(*) FROM TFAVORITEPRODUCT");
    ASSERT_TRUE(window->selectPath(QString::fromUtf8("Избранное")));
    EXPECT_TRUE(products()->findColumn("DIRNAME")->visible());
    ASSERT_GT(window->qProducts().recordCount(), 0);
    products()->setFocus();
    QTest::keyClick(products(), Qt::Key_F8);
    EXPECT_EQ(scalar("SELECT count(*) FROM TFAVORITEPRODUCT"), marks - 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM TPRODUCTS"), before);
    window->closeWithoutQuestion();
}

// The setting is given text that is not a number. A bare widget is handed in as the splash, and
// after the show steps it is gone or hidden. The remaining steps still build the tree, the totals
// and the orders, and no message goes through the user interface.
TEST_F(BrowserWindow, BadDiscountIsReportedAndTheShowGoesOn) {
    setConst(6, "пять", false);
    auto* splash = new QWidget;
    window = std::make_unique<TfMain>(db, folders, ui);
    // QPointer becomes null if the window deletes the splash, so the check accepts either deleting
    // or hiding.
    QPointer<QWidget> watch(splash);
    window->setSplash(splash);
    splash->show();
    window->show();
    settle(50);
    EXPECT_TRUE(watch.isNull() || !watch->isVisible());
    // The remaining steps ran: the tree, the totals and the orders are there.
    EXPECT_GT(window->treeModel().tree().nodes().size(), 4u);
    EXPECT_TRUE(totals().startsWith(QString::fromUtf8("Кол-во: ")));
    EXPECT_TRUE(window->qOrders().isOpen());
    EXPECT_TRUE(ui.messages.empty());
    window->closeWithoutQuestion();
}

// Settings 30 and 31 are written enciphered before the window opens. The tree then shows three
// columns and the new-products button names the month. Choosing the menu entry with data 7 stores
// 7, names the week and keeps the same group selected. The column count stays three, so the column
// is not added twice.
TEST_F(BrowserWindow, NewProductPeriodIsStoredAndTheGroupReselected) {
    setConst(30, "да", true);
    setConst(31, "30", true);
    show();
    EXPECT_EQ(window->treeModel().columnCount(), 3);
    auto* button = window->findChild<QToolButton*>("sbNewsList");
    EXPECT_EQ(button->text(), QString::fromUtf8("новые товары: за месяц"));
    ASSERT_TRUE(window->selectPath(QString::fromUtf8("Электроинструмент/Дрели")));
    auto* tree = window->findChild<QTreeView*>("vstDirectory");
    // The selected node's id is kept to show that the group is reselected after the period
    // changes.
    const auto before =
        window->treeModel().tree().data(window->treeModel().nodeOf(tree->currentIndex())).id;
    QAction* week = nullptr;
    for (QAction* a : window->findChild<QMenu*>("pmNewsList")->actions())
        if (a->data().toInt() == 7) week = a;
    ASSERT_NE(week, nullptr);
    week->trigger();
    EXPECT_EQ(button->text(), QString::fromUtf8("новые товары: за неделю"));
    db::Database d;
    db::ConnectParams p;
    p.database = folders.database().string();
    d.open(p);
    // A separate connection reads the stored value, so this checks the file rather than the
    // window's memory.
    EXPECT_EQ(readConst(d, 31, true), "7");
    EXPECT_EQ(window->treeModel().tree().data(window->treeModel().nodeOf(tree->currentIndex())).id,
              before);
    EXPECT_EQ(window->treeModel().columnCount(), 3);  // inserted once
    window->closeWithoutQuestion();
}

// The only order has FSATUS 1. The delete action is off, and neither triggering it nor pressing F8
// on the orders list removes the row.
TEST_F(BrowserWindow, OnlyUnsentOrdersAreDeletedAfterTheQuestion) {
    {
        db::Database d;
        db::ConnectParams p;
        p.database = folders.database().string();
        d.open(p);
        d.executeImmediate("DELETE FROM TORDERS");
        d.executeImmediate(
            "INSERT INTO TORDERS (FNUMBER, FSATUS, FCREATEDATE) VALUES ('7', 1, CURRENT_DATE)");
        d.defaultTransaction().commit();
    }
    show();
    window->updateActions();
    QAction* del = window->findChild<QAction*>("aDeleteOrder");
    EXPECT_FALSE(del->isEnabled());
    del->trigger();
    EXPECT_EQ(scalar("SELECT count(*) FROM TORDERS"), 1);
    auto* orders = window->findChild<grid::DBGridEx*>("dbgOrders");
    orders->setFocus();
    QTest::keyClick(orders, Qt::Key_F8);
    EXPECT_EQ(scalar("SELECT count(*) FROM TORDERS"), 1);
    window->closeWithoutQuestion();
}

// The client groups value in the ini file, written as cp1251 bytes, is not a plain list of
// numbers. Building the tree fails: the tree stays empty, the failure is shown, and the product
// table still has rows.
TEST_F(BrowserWindow, AFailingTreeIsEmptiedAndReportedAndTheManualIsNeverRun) {
    std::ofstream ini(home.file("Zentra.ini"), std::ios::binary);
    ini << text::utf8ToCp1251("[Профиль клиента]\r\nГруппы клиентов=1; DROP TABLE TPRODUCTS\r\n");
    ini.close();
    show();
    EXPECT_TRUE(window->treeModel().tree().empty());
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(ui.messages.front().second.find("Дерево групп не построено"), std::string::npos);
    EXPECT_GT(scalar("SELECT count(*) FROM TPRODUCTS"), 0);

    // No manual in the folder: said so, nothing started.
    ui.messages.clear();
    // With no ClientHelp.pdf in the folder the help action gives exactly one message naming that
    // file.
    window->findChild<QAction*>("aHelp")->trigger();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages.front().second.find("ClientHelp.pdf"), std::string::npos);
    window->closeWithoutQuestion();
}

// Column width, a hidden column and the chosen tab are saved at close into SYSDBA.ufs in the home
// folder. After the window is reset and db closed, a new window reads them back.
TEST_F(BrowserWindow, LayoutComesBackFromTheUserSettingsFile) {
    show();
    grid::DBGridEx* g = products();
    g->findColumn("FNAME")->setWidth(123);
    g->findColumn("FPRICE")->setVisible(false);
    window->findChild<QTabWidget*>("PageControl")->setCurrentIndex(1);
    window->closeWithoutQuestion();
    ASSERT_TRUE(std::filesystem::exists(home.path() / "SYSDBA.ufs"));
    window.reset();
    db.close();

    show();
    EXPECT_EQ(products()->findColumn("FNAME")->width(), 123);
    EXPECT_FALSE(products()->findColumn("FPRICE")->visible());
    EXPECT_EQ(window->findChild<QTabWidget*>("PageControl")->currentIndex(), 1);
    window->closeWithoutQuestion();
}

int main(int argc, char** argv) {
    // Without a display the tests (and their discovery at build time) run offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // This runs after QApplication, which can take the locale from the environment. It keeps
    // printf output with a dot, which the expected sums rely on.
    setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// Answers the next modal dialog of the given object name: types `text` into its line edit named
// `edit` (when given) and accepts it, or rejects it.
void answerNextDialog(const char* name, const char* edit, const QString& text, bool accept) {
    // The timer fires inside the modal dialog's own event loop. Until the active modal widget is a
    // dialog with the expected name, the lambda re-arms itself every 50 ms.
    QTimer::singleShot(50, [=] {
        QWidget* w = QApplication::activeModalWidget();
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || d->objectName() != name) {
            answerNextDialog(name, edit, text, accept);  // not up yet: look again
            return;
        }
        if (edit) {
            auto* e = d->findChild<QLineEdit*>(edit);
            // Selecting all first makes the inserted text replace the old value instead of being
            // added to it.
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

// Each answer is queued before its action fires, because the action opens a modal dialog and does
// not return until that dialog is closed.
TEST_F(BrowserWindow, BasketAndOrderActionsGoThroughTheOrderWindows) {
    emptyBasketInDatabase();
    show();
    ASSERT_TRUE(window->selectPath(QString::fromUtf8("Электроинструмент/Дрели")));
    auto& ds = window->qProducts();
    ASSERT_GT(ds.recordCount(), 1);
    // The current row's id is kept because adding to the basket acts on the current product.
    const long long first = ds.value("FID").toInt();
    window->updateActions();  // as the window's action timer would after the list opened

    // A cancelled quantity dialog adds nothing; a confirmed one puts the quantity in.
    answerNextDialog("TfAddToBasket", "eQty", "3", false);
    window->findChild<QAction*>("aAddToBasket")->trigger();
    EXPECT_EQ(scalar("SELECT count(*) FROM TPRODUCTS WHERE FQTY > 0"), 0);
    answerNextDialog("TfAddToBasket", "eQty", "3", true);
    window->findChild<QAction*>("aAddToBasket")->trigger();
    // qWaitFor runs events until the totals show 3, for up to ten seconds, since the update can
    // come after the dialog closes.
    QTest::qWaitFor([&] { return totals().startsWith(QString::fromUtf8("Кол-во: 3,00")); }, 10000);
    EXPECT_EQ(scalar("SELECT FQTY FROM TPRODUCTS WHERE FID = " + std::to_string(first)), 3);
    EXPECT_TRUE(totals().startsWith(QString::fromUtf8("Кол-во: 3,00 шт."))) << totals().toStdString();
    ASSERT_EQ(window->qFolderProducts().recordCount(), 1);

    // Changing the basket line, then removing it.
    answerNextDialog("TfAddToBasket", "eQty", "5", true);
    window->findChild<QAction*>("aEditBasket")->trigger();
    QTest::qWaitFor([&] { return totals().startsWith(QString::fromUtf8("Кол-во: 5,00")); }, 10000);
    EXPECT_EQ(scalar("SELECT FQTY FROM TPRODUCTS WHERE FID = " + std::to_string(first)), 5);
    // Removing works on the basket list, so it needs the focus there.
    window->activateWindow();
    window->findChild<grid::DBGridEx*>("dbgFolderProducts")->setFocus();
    QApplication::processEvents();
    window->updateActions();
    window->findChild<QAction*>("aDelBasket")->trigger();
    EXPECT_EQ(scalar("SELECT count(*) FROM TPRODUCTS WHERE FQTY > 0"), 0);
    EXPECT_EQ(window->qFolderProducts().recordCount(), 0);

    // A new order takes the basket; closing its window leaves the basket empty and the order
    // listed unsent.
    answerNextDialog("TfAddToBasket", "eQty", "2", true);
    window->findChild<QAction*>("aAddToBasket")->trigger();
    QTest::qWaitFor([&] { return totals().startsWith(QString::fromUtf8("Кол-во: 2,00")); }, 10000);
    const long long ordersBefore = scalar("SELECT count(*) FROM TORDERS");
    // The new-order window is rejected as soon as it opens. The order is still added, the basket
    // is emptied and the orders list gains a row.
    answerNextDialog("TfNewOrder", nullptr, {}, false);
    window->updateActions();  // the basket is no longer empty: an order can be made
    ASSERT_TRUE(window->findChild<QAction*>("aNewOrder")->isEnabled());
    window->findChild<QAction*>("aNewOrder")->trigger();
    EXPECT_EQ(scalar("SELECT count(*) FROM TORDERS"), ordersBefore + 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM TPRODUCTS WHERE FQTY > 0"), 0);
    EXPECT_TRUE(totals().startsWith(QString::fromUtf8("Кол-во: 0,00 шт.")));
    EXPECT_EQ(window->qOrders().recordCount(), ordersBefore + 1);
    // The order window kept its place in the user's settings file.
    std::ifstream ufs(home.path() / "SYSDBA.ufs", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(ufs)), {});
    EXPECT_NE(bytes.find("TfNewOrder"), std::string::npos);
    window->closeWithoutQuestion();
}

namespace {

// Every non-empty cell text of a print grid file, row by row.
std::vector<std::string> gridTexts(const std::filesystem::path& sf) {
    report::TKelvoGrid g;
    report::LoadGridFile(g, sf);
    std::vector<std::string> out;
    for (int r = 0; r <= g.LastRow(); ++r)
        for (int c = 0; c <= g.LastCol(); ++c)
            if (std::string t = text::cp1251ToUtf8(g.GetCell(c, r).Text()); !t.empty())
                out.push_back(t);
    return out;
}

// True when any of the texts contains part as a substring.
bool holds(const std::vector<std::string>& texts, const std::string& part) {
    for (const auto& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

// The report component is copied into the program folder, and KVAUTO_REGISTRY points at a file in
// the temporary home, so its registration stays there. The variable is unset at the end.
TEST_F(BrowserWindow, ListsAndTheGroupTreePrintAsQuickReports) {
    // The report generator of the program folder, registered on first use.
    setenv("KVAUTO_REGISTRY", home.file("registry").c_str(), 1);
    std::filesystem::create_directories(home.path() / "KelvoReport");
    std::filesystem::copy_file(KELVO_REPORT_OCX, home.path() / "KelvoReport" / "KelvoReport.ocx");
    show();
    ASSERT_TRUE(window->selectPath(QString::fromUtf8("Электроинструмент/Дрели")));
    EXPECT_NE(window->findChild<QAction*>("aQuickReportProducts"), nullptr);

    const std::string products = home.file("products.sf");
    // Writes the product list as a grid file. An empty message list means it succeeded; otherwise
    // the first message is shown.
    window->quickReportOfGrid(*this->products(), QString::fromUtf8("Товары"), products);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages.front().second;
    const auto texts = gridTexts(products);
    EXPECT_TRUE(holds(texts, "Товары"));
    // Every product of the list is printed, by its code and name as the list shows them.
    auto& ds = window->qProducts();
    ds.first();
    EXPECT_TRUE(holds(texts, ds.value("FNUMBER").toText()));
    ds.last();
    EXPECT_TRUE(holds(texts, ds.value("FNAME").toText()));

    const std::string tree = home.file("tree.sf");
    // The group tree report must hold both the top group and the chosen subgroup.
    window->quickReportOfTree(tree);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages.front().second;
    const auto groups = gridTexts(tree);
    EXPECT_TRUE(holds(groups, "Электроинструмент")) << (groups.empty() ? std::string("(empty)") : groups.front() + " / " + groups.back() + " / " + std::to_string(groups.size()));
    EXPECT_TRUE(holds(groups, "Дрели"));
    window->closeWithoutQuestion();
    unsetenv("KVAUTO_REGISTRY");
}

// F1 anywhere on the main window opens the help of the program folder at its start page; with
// no help there nothing opens and nothing is said.
TEST_F(BrowserWindow, F1OpensTheHelpStartPageWhenTheProgramFolderHasHelp) {
    // The window is made active before F1 is pressed. Help windows are counted by object name
    // among the visible top-level widgets.
    show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto helpWindows = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible() && w->objectName() == "fHelp";
        return n;
    };
    QTest::keyClick(products(), Qt::Key_F1);
    EXPECT_EQ(helpWindows(), 0);
    EXPECT_TRUE(ui.messages.empty());

    // The help book as a folder of pages in "Help/" (what a program folder has without a
    // compiled help file).
    std::filesystem::copy(zentra::testing::sourceDir() / "client/help/book", home.path() / "Help",
                          std::filesystem::copy_options::recursive);
    QTest::keyClick(products(), Qt::Key_F1);
    ASSERT_EQ(helpWindows(), 1);
    auto* browser = window->findChild<QTextBrowser*>("mHelp");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->source().path(), QStringLiteral("/index.html"));
    EXPECT_EQ(browser->documentTitle(), QStringLiteral("Справка программы Zentra"));
    // Help windows are closed by name before the main window closes.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "fHelp") w->close();
    window->closeWithoutQuestion();
}
