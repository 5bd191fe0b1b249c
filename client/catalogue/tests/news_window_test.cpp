// The search window, the news viewer with its links, the banner strip and the About box and
// map window, offscreen over a real catalogue database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <clocale>
#include <fstream>

#include "about_window.h"
#include "app_services.h"
#include "crypt.h"
#include "database.h"
#include "news_view.h"
#include "product_search.h"
#include "search_window.h"
#include "statement.h"
#include "support/test_support.h"
#include "text/cp1251.h"

using namespace zentra;
using namespace zentra::catalogue;

namespace {

class NewsWindows : public ::testing::Test {
  protected:
    // Each test starts from a fresh copy of the demo template in its own temporary home, so no
    // test sees another's rows. The html folder is created because the news and About tests write
    // their pages and pictures into it.
    void SetUp() override {
        zentra::testing::copyTemplateDatabase("demo", home);
        db::ConnectParams p;
        p.database = home.file("Zentra.fdb");
        database.open(p);
        folders.home = home.path();
        std::filesystem::create_directories(folders.html());
    }
    // Replaces setting id in TCONST. The old row is deleted first so the insert cannot collide
    // with it. With enc, the UTF-8 value is converted to cp1251 and enciphered with the catalogue
    // key; with enc false, the text is stored as given. commitRetaining makes the row visible to
    // the code under test.
    void setConst(int id, const std::string& value, bool enc = true) {
        database.executeImmediate("DELETE FROM TCONST WHERE FID = " + std::to_string(id));
        db::Statement st(database, "INSERT INTO TCONST (FID, FVALUE) VALUES (:I, :V)");
        st.setParam("I", id);
        st.setParam("V",
                    enc ? app::cryptText(text::utf8ToCp1251(value), app::CryptKey::Catalogue, true)
                        : value);
        st.execute();
        database.defaultTransaction().commitRetaining();
    }
    // Runs a one-value query and returns it as a number; it serves both counts and single FID
    // lookups.
    long long count(const std::string& sql) {
        db::Statement st(database, sql);
        return st.executeScalar().toInt();
    }

    zentra::testing::TempDir home;
    db::Database database;
    app::ProgramFolders folders;
};

}  // namespace

// The find button follows the enable rule. A search reports its count through onSearched and fills
// TFINDRESULT. Price problems reach the user through showMessage, which the test records.
TEST_F(NewsWindows, SearchWindowEnableRuleResultsAndMessages) {
    TfFindProducts w(database, QString::fromStdString(home.path().string()), "SYSDBA", nullptr);
    std::vector<std::string> messages;
    long long searched = -1;
    w.showMessage = [&](const std::string& t) { messages.push_back(t); };
    w.onSearched = [&](long long n) { searched = n; };
    w.show();
    // With every field empty the button is off, and blanks alone in the attributes field keep it
    // off.
    EXPECT_FALSE(w.bFind->isEnabled());
    w.eAttributes->setText("  ");
    EXPECT_FALSE(w.bFind->isEnabled());
    w.eName->setText("дрель");
    EXPECT_TRUE(w.bFind->isEnabled());
    w.bFind->click();
    // The expected count comes from the database with the upper-cased word, so the test follows
    // whatever the demo catalogue holds. ASSERT_GT keeps the comparison from passing on zero.
    const long long expected =
        count("SELECT count(*) FROM TPRODUCTS WHERE UPPER(FNAME) LIKE '%ДРЕЛЬ%'");
    ASSERT_GT(expected, 0);
    EXPECT_EQ(searched, expected);
    EXPECT_EQ(count("SELECT count(*) FROM TFINDRESULT"), expected);
    EXPECT_TRUE(messages.empty());

    // Greater than a price no product reaches: the results are cleared and the user told.
    w.cbPrice->setCurrentIndex(1);
    w.ePrice->setText("99999999");
    w.bFind->click();
    EXPECT_EQ(searched, 0);
    EXPECT_EQ(count("SELECT count(*) FROM TFINDRESULT"), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back(), search::kNothingFoundText);

    // A price that is no number is refused with a message; nothing runs.
    searched = -1;
    w.ePrice->setText("двенадцать");
    w.bFind->click();
    // searched stays at -1 because onSearched is not called when the price is refused.
    EXPECT_EQ(searched, -1);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages.back().find("Цена указана неверно"), std::string::npos);
}

// Sixteen added news rows, with rising dates and titles numbered 1 to 16, spill onto a second
// page. The test then follows the page link, the open link and external links through the viewer.
TEST_F(NewsWindows, NewsViewerFollowsLinksAndOpensOnlyHttpAndMailto) {
    for (int k = 1; k <= 16; ++k) {
        db::Statement st(database,
                         "INSERT INTO TNEWS (FIDADM_NEWS, FNEWDATE, FTITLE, FINTOTEXT, FTEXT) "
                         "VALUES (:K, :D, :T, 'кратко', 'полностью')");
        st.setParam("K", 1000 + k);
        st.setParam("D", text::Date::fromYmd(2026, 1, 1).addDays(k));
        st.setParam("T", "Заголовок " + std::to_string(k));
        st.execute();
    }
    database.defaultTransaction().commitRetaining();
    QTextBrowser viewer;
    std::vector<std::string> opened;
    // The opener records links instead of handing them to the desktop, so the list holds exactly
    // the links that passed the filter.
    NewsView news(database, folders, &viewer, [&](const std::string& u) { opened.push_back(u); });
    const auto file = folders.html() / "preview.htm";
    ASSERT_TRUE(news.buildFirstNewsPage(file));
    showPageFile(&viewer, file, folders.html());
    EXPECT_TRUE(viewer.toPlainText().contains("Заголовок 16"));
    // The line end is part of the checked text, because "Заголовок 1" alone is a prefix of titles
    // 10 to 16, which are on the first page.
    EXPECT_FALSE(viewer.toPlainText().contains("Заголовок 1\n"));
    // The page's own link, as the viewer hands it over.
    emit viewer.anchorClicked(QUrl("?pagenav=2"));
    EXPECT_TRUE(viewer.toPlainText().contains("Заголовок 1"));
    EXPECT_FALSE(viewer.toPlainText().contains("Заголовок 16"));
    // The FID is looked up by title because the insert left it to the database.
    const long long id = count("SELECT FID FROM TNEWS WHERE FTITLE = 'Заголовок 1'");
    emit viewer.anchorClicked(QUrl(QString("?news=open&id=%1&page=2").arg(id)));
    EXPECT_TRUE(viewer.toPlainText().contains("полностью"));
    EXPECT_TRUE(viewer.toPlainText().contains("назад"));
    // Only the http and mailto links may come through. https is refused. The file link with
    // "http:" in its query shows that the scheme itself is checked, not a substring.
    for (const char* link : {"https://example.com/", "file:///etc/passwd?u=http:",
                             "http://example.com/a", "mailto:info@example.com"})
        emit viewer.anchorClicked(QUrl(link));
    EXPECT_EQ(opened,
              (std::vector<std::string>{"http://example.com/a", "mailto:info@example.com"}));

    // The description viewer: desktop rule only, the page links do nothing.
    QTextBrowser description;
    std::vector<std::string> fromDescription;
    // routeDesktopLinks gives this viewer the desktop rule without the news page links, so the
    // page link and the https link are both dropped.
    routeDesktopLinks(&description, [&](const std::string& u) { fromDescription.push_back(u); });
    emit description.anchorClicked(QUrl("?pagenav=2"));
    emit description.anchorClicked(QUrl("http://example.com/x"));
    emit description.anchorClicked(QUrl("https://example.com/x"));
    EXPECT_EQ(fromDescription, (std::vector<std::string>{"http://example.com/x"}));
}

// With an empty table the label stays empty. With one row, the name appears as HTML-escaped alt
// text, so its angle brackets and ampersand cannot break the markup.
TEST_F(NewsWindows, BannerStripShowsTheActiveBanner) {
    QLabel strip;
    BannerView banner(database, folders, &strip, {});
    database.executeImmediate("DELETE FROM TBANNERS");
    database.defaultTransaction().commitRetaining();
    banner.ShowActiveBanner();
    EXPECT_TRUE(strip.text().isEmpty());
    database.executeImmediate(
        "INSERT INTO TBANNERS (FID, FNAME, FIMAGE, FLINKDATA) VALUES (1, 'Акция <&>', 'a.png', "
        "'http://example.com')");
    database.defaultTransaction().commitRetaining();
    banner.ShowActiveBanner();
    EXPECT_TRUE(strip.text().contains("alt=\"Акция &lt;&amp;&gt;\""));
}

TEST_F(NewsWindows, AboutBoxAndMapWindow) {
    // Setting 0 is stored unenciphered and the others enciphered, as TfAbout reads them.
    setConst(0, "10.12.2026", false);
    for (auto [id, v] : {std::pair{11, "Каталог"},
                         {17, "Адрес"},
                         {18, "111"},
                         {19, "222"},
                         {20, "a@example.com"},
                         {21, "www.example.com"},
                         {22, "Html/map.png"}})
        setConst(id, v);
    // A 300 by 200 picture is written where setting 22 points, so both the small picture and the
    // map window read a real file.
    QImage map(300, 200, QImage::Format_RGB32);
    map.fill(Qt::darkCyan);
    ASSERT_TRUE(map.save(QString::fromStdString((folders.html() / "map.png").string())));
    std::vector<std::string> opened;
    TfAbout box(database, folders, nullptr, [&](const std::string& u) { opened.push_back(u); });
    // Settings 18 and 19 are joined into the one phone line.
    EXPECT_EQ(box.lPhone->text(), "111; Факс: 222");
    // The update line keeps two spaces before the date taken from setting 0.
    EXPECT_EQ(box.lUpdate->text(), "Обновление от  10.12.2026");
    ASSERT_NE(box.iMap, nullptr);
    emit box.lEmail->linkActivated("mailto:a@example.com");
    emit box.lSite->linkActivated("http://www.example.com");
    // A file link on the site label is refused, so only the mail and http links are recorded.
    emit box.lSite->linkActivated("file:///etc/passwd");
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:a@example.com", "http://www.example.com"}));

    TfMap window(QString::fromStdString((folders.html() / "map.png").string()), nullptr);
    // 300 by 200 plus a one-pixel border on each side gives 302 by 202.
    EXPECT_EQ(window.size(), QSize(302, 202));

    // A damaged map file fails when the window is made, with the file named.
    std::ofstream(folders.html() / "bad.png", std::ios::binary) << "\x89PNG\r\n\x1a\nbroken";
    try {
        TfMap bad(QString::fromStdString((folders.html() / "bad.png").string()), nullptr);
        FAIL() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("bad.png"), std::string::npos);
    }
    // No map: no picture in the box.
    setConst(22, "");
    TfAbout plain(database, folders, nullptr, {});
    EXPECT_EQ(plain.iMap, nullptr);
}

int main(int argc, char** argv) {
    // The offscreen platform is used unless the environment picks one, so the widgets run without
    // a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Building QApplication can take the locale from the environment. Numeric formatting is set
    // back to C so decimal points stay dots.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
