// TChmHelp and its window offscreen: a missing help shows nothing, the folder of pages and the
// compiled book open at their start page, links inside the help are followed and others are
// not, pictures come from the help, and F1 on the owner window opens the start page.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTextDocument>
#include <filesystem>

#include "chm_help.h"
#include "help_window.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace zentra::help;
using zentra::testing::TempDir;

// Top-level help windows now visible.
int visibleHelpWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->isVisible() && qobject_cast<QWidget*>(w) && w->objectName() == "fHelp";
    return n;
}

struct Owner {
    Owner() {
        window.resize(300, 200);
        help = new TChmHelp(&window);
        help->programFolder = dir.path();
    }
    TempDir dir;
    QWidget window;
    TChmHelp* help;
};

TEST(ChmHelp, AMissingHelpFileOpensNothingAndSaysFalse) {
    Owner o;
    EXPECT_EQ(o.help->FileName, QStringLiteral("Help\\Help.chm"));
    EXPECT_EQ(o.help->helpFile(), o.dir.path() / "Help/Help.chm");
    EXPECT_FALSE(o.help->ShowDefaultPage());
    EXPECT_FALSE(o.help->ShowHelp(QStringLiteral("start.html")));
    EXPECT_EQ(o.help->window(), nullptr);
    EXPECT_EQ(visibleHelpWindows(), 0);
}

TEST(ChmHelp, TheFolderOfPagesOpensWithLinksAndPicturesFromTheHelp) {
    Owner o;
    fs::copy(ZENTRA_HELP_BOOK, o.dir.path() / "Help", fs::copy_options::recursive);
    ASSERT_TRUE(o.help->ShowDefaultPage());
    THelpWindow* w = o.help->window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    HelpBrowser* b = w->browser();
    EXPECT_EQ(b->documentTitle(), QStringLiteral("Справка программы Zentra"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Справка - Справка программы Zentra"));
    // The picture of the start page is read from the help.
    const QVariant picture =
        b->loadResource(QTextDocument::ImageResource, QUrl("images/zentra.png"));
    EXPECT_TRUE(picture.toByteArray().startsWith("\x89PNG"));
    EXPECT_FALSE(
        b->loadResource(QTextDocument::ImageResource, QUrl("http://example.com/x.png")).isValid());

    emit b->anchorClicked(QUrl("catalogue.html"));
    EXPECT_EQ(b->source().path(), QStringLiteral("/catalogue.html"));
    EXPECT_TRUE(b->toPlainText().contains(QStringLiteral("Список товаров")));
    EXPECT_TRUE(b->isBackwardAvailable());
    emit b->anchorClicked(QUrl("https://example.com/"));
    EXPECT_EQ(b->source().path(), QStringLiteral("/catalogue.html"));
    b->backward();
    EXPECT_EQ(b->source().path(), QStringLiteral("/index.html"));

    // A page the help does not have: false, the window stays on its page.
    EXPECT_FALSE(o.help->ShowHelp(QStringLiteral("nope.html")));
    EXPECT_EQ(b->source().path(), QStringLiteral("/index.html"));
    // The same window serves the next call.
    ASSERT_TRUE(o.help->ShowHelp(QStringLiteral("orders.html")));
    EXPECT_EQ(o.help->window(), w);
    EXPECT_TRUE(b->toPlainText().contains(QStringLiteral("Оформление заказа")));
    w->close();
}

TEST(ChmHelp, TheCompiledBookOpensAndF1OnTheOwnerShowsItsStartPage) {
    if (!ZENTRA_HAVE_CHMCMD) GTEST_SKIP() << "no CHM compiler: the book ships as a folder";
    Owner o;
    fs::create_directories(o.dir.path() / "Help");
    fs::copy_file(ZENTRA_HELP_CHM, o.dir.path() / "Help/Help.chm");
    o.window.show();
    QApplication::setActiveWindow(&o.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&o.window));
    EXPECT_EQ(o.help->action()->shortcut(), QKeySequence(Qt::Key_F1));
    QTest::keyClick(&o.window, Qt::Key_F1);
    ASSERT_NE(o.help->window(), nullptr);
    EXPECT_TRUE(o.help->window()->isVisible());
    EXPECT_EQ(o.help->window()->browser()->source().path(), QStringLiteral("/index.html"));
    EXPECT_TRUE(o.help->window()->browser()->toPlainText().contains(QStringLiteral("Содержание")));
    o.help->window()->close();
}

}  // namespace
