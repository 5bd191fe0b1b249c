// News pages as the main window writes them: a real catalogue database with news items, the
// pages read back from "Html/preview.htm" as cp1251 bytes; the banner page and About texts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>

#include "about_texts.h"
#include "app_services.h"
#include "banner_page.h"
#include "crypt.h"
#include "database.h"
#include "news_browser.h"
#include "news_pages.h"
#include "settings.h"
#include "statement.h"
#include "support/test_support.h"
#include "text/cp1251.h"

using namespace zentra;
using namespace zentra::catalogue::news;

namespace {

// Reads the whole file as raw bytes, so cp1251 text and CRLF line ends come back unchanged; a file
// that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overlapping matches are counted too, since each search restarts one byte after the previous hit.
size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// Each test gets its own copy of the empty template database in a temporary folder, plus the Html
// folder the pages are written to.
class NewsPages : public ::testing::Test {
  protected:
    void SetUp() override {
        zentra::testing::copyTemplateDatabase("empty", home);
        db::ConnectParams p;
        p.database = home.file("Zentra.fdb");
        database.open(p);
        folders.home = home.path();
        // The browser writes preview.htm into this folder, so it must exist before any page is
        // built.
        std::filesystem::create_directories(folders.html());
    }
    // Items 1..n, newest first by date: item k is dated k days after 2026-01-01; every third
    // has no full text; item 1 is marked as the latest.
    void addNews(int n) {
        // FIDADM_NEWS is bound with the same :FID parameter as FID.
        db::Statement ins(
            database,
            "INSERT INTO TNEWS (FID, FIDADM_NEWS, FNEWDATE, FTITLE, FINTOTEXT, FTEXT, "
            "FSTATUS) VALUES (:FID, :FID, :D, :T, :I, :X, :S)");
        for (int k = 1; k <= n; ++k) {
            ins.setParam("FID", k);
            // Item 1 is dated 02.01.2026 and item 16 is the newest, so in a list sorted newest
            // first item 1 comes last.
            ins.setParam("D", text::Date::fromYmd(2026, 1, 1).addDays(k));
            ins.setParam("T", "Новость " + std::to_string(k));
            ins.setParam("I", "<b>Кратко " + std::to_string(k) + "</b>");
            // Items 3, 6, 9 and so on get an empty FTEXT.
            ins.setParam("X", k % 3 == 0 ? std::string() : "Полный текст " + std::to_string(k));
            ins.setParam("S", k == 1 ? 1 : 0);
            ins.execute();
        }
        // Committed once after the loop so all the items become visible together.
        database.defaultTransaction().commitRetaining();
    }
    // Decodes the written page from cp1251 so the checks can use UTF-8 literals.
    std::string page() { return text::cp1251ToUtf8(readFile(folders.html() / "preview.htm")); }

    zentra::testing::TempDir home;
    db::Database database;
    app::ProgramFolders folders;
};

}  // namespace

// The bar appears only when the items need more than one page of 15: fifteen items give an empty
// string, sixteen give a bar.
TEST(NewsNavigation, EmptyUntilASecondPage) {
    EXPECT_EQ(BuildPageNavigation(0, 15, 1), "");
    EXPECT_EQ(BuildPageNavigation(14, 15, 1), "");
    EXPECT_EQ(BuildPageNavigation(15, 15, 1), "");
    EXPECT_NE(BuildPageNavigation(16, 15, 1), "");
}

TEST(NewsNavigation, FirstAndLastPageLinks) {
    // 31 items at 15 per page make 3 pages. On page 1, first and previous both link to page 1 and
    // the current page is a plain span. Next goes to 2 and last to 3.
    const std::string first = BuildPageNavigation(31, 15, 1);
    EXPECT_EQ(
        first,
        "<table border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"3\">\r\n"
        "  <tr>\r\n"
        "    <td width=\"16\" height=\"16\"><a href=\"?pagenav=1\"><img src=\"nav_first.gif\" "
        "alt=\"&lt;&lt;\" width=\"16\" height=\"16\" border=\"0\"></a></td>\r\n"
        "    <td width=\"16\" height=\"16\"><a href=\"?pagenav=1\"><img src=\"nav_prev.gif\" "
        "alt=\"&lt;\" width=\"16\" height=\"16\" border=\"0\"></a></td>\r\n"
        "<td width=\"16\" height=\"16\"><span class=\"page_nav\"> -1- </span></td>\r\n"
        "<td width=\"16\" height=\"16\"><a href=\"?pagenav=2\" class=\"page_nav\"> -2- "
        "</a></td>\r\n"
        "<td width=\"16\" height=\"16\"><a href=\"?pagenav=3\" class=\"page_nav\"> -3- "
        "</a></td>\r\n"
        "    <td width=\"16\" height=\"16\"><a href=\"?pagenav=2\"><img src=\"nav_next.gif\" "
        "alt=\"&gt;\" width=\"16\" height=\"16\" border=\"0\"></a></td>\r\n"
        "    <td width=\"16\" height=\"16\"><a href=\"?pagenav=3\"><img src=\"nav_last.gif\" "
        "alt=\"&gt;&gt;\" width=\"16\" height=\"16\" border=\"0\"></a></td>\r\n"
        "  </tr>\r\n"
        "</table>\r\n");
    // On the last page previous points to 2 and next stays at 3, so the arrows never leave the
    // page range.
    const std::string last = BuildPageNavigation(31, 15, 3);
    EXPECT_NE(last.find("<a href=\"?pagenav=2\"><img src=\"nav_prev.gif\""), std::string::npos);
    EXPECT_NE(last.find("<a href=\"?pagenav=3\"><img src=\"nav_next.gif\""), std::string::npos);
    EXPECT_NE(last.find("<span class=\"page_nav\"> -3- </span>"), std::string::npos);
}

// At least one page is counted even for 0 items. A page below 1 is raised to 1 and one above the
// count is lowered to it, so LLONG_MAX with 16 items gives 2, and any page with 0 items gives 1.
TEST(NewsNavigation, PageClamp) {
    EXPECT_EQ(newsPageCount(0), 1);
    EXPECT_EQ(newsPageCount(15), 1);
    EXPECT_EQ(newsPageCount(16), 2);
    EXPECT_EQ(clampNewsPage(0, 16), 1);
    EXPECT_EQ(clampNewsPage(-5, 16), 1);
    EXPECT_EQ(clampNewsPage(3, 16), 2);
    EXPECT_EQ(clampNewsPage(LLONG_MAX, 16), 2);
    EXPECT_EQ(clampNewsPage(7, 0), 1);
}

// Page 2 of 16 items, byte for byte: the one oldest item and the navigation bar in the frame.
TEST_F(NewsPages, SecondPageOfSixteenByteExact) {
    // Page 1 holds the 15 newest items, so page 2 holds only item 1, the oldest.
    addNews(16);
    NewsBrowser b(database, folders);
    // follow reports what it did as text, here the list page it showed.
    EXPECT_EQ(b.follow("?pagenav=2").text(), "list 2");
    // The stylesheet link uses the absolute Html folder path followed by a slash.
    const std::string html = folders.html().string() + "/";
    // Item 1 is marked as the latest, so its title carries new.gif. It has full text, so it gets a
    // title link and a link to more that carries page 2 for the way back.
    const std::string expected =
        "<html>\r\n<head>\r\n<title>Новости</title>\r\n<link href=\"" + html +
        "template.css\" rel=\"stylesheet\" type=\"text/css\">\r\n<meta http-equiv=\"Content-Type\" "
        "content=\"text/html; charset=windows-1251\">\r\n</head>\r\n<body>\r\n"
        "<a href=\"?news=open&id=1\" class=\"news_title\">Новость 1<img src=\"new.gif\" "
        "alt=\"Последняя новость\" width=\"37\" height=\"16\" border=\"0\"></a><br>\r\n"
        "<span class=\"news_createdate\">02.01.2026</span>\r\n"
        "<hr>\r\n"
        "<span class=\"news_text\">\r\n"
        "<b>Кратко 1</b>\r\n"
        "</span>\r\n"
        "<a href=\"?news=open&id=1&page=2\" class=\"news_next\"> <img src=\"next.gif\" "
        "alt=\"подробнее ...\" width=\"9\" height=\"9\" border=\"0\"> подробнее...</a>\r\n"
        "<br>\r\n<br>\r\n" +
        BuildPageNavigation(16, 15, 2) + "\r\n</body>\r\n</html>\r\n";
    EXPECT_EQ(page(), expected);
}

TEST_F(NewsPages, ListPagesForZeroFifteenSixteenAndThirtyOne) {
    struct Case {
        int items;
        const char* link;
        const char* outcome;
        size_t titles;
        bool navigation;
    };
    // Rows are ordered by a growing item count, so the table is refilled only when a row needs
    // more items than are stored; the first row keeps the empty table.
    const Case cases[] = {
        {0, "?pagenav=1", "list 1", 0, false},
        {15, "?pagenav=1", "list 1", 15, false},
        {16, "?pagenav=1", "list 1", 15, true},
        {16, "?pagenav=2", "list 2", 1, true},
        {31, "?pagenav=3", "list 3", 1, true},
        {31, "?pagenav=2", "list 2", 15, true},
        {31, "?pagenav=0", "list 1", 15, true},
        {31, "?pagenav=-7", "list 1", 15, true},
        {31, "?pagenav=400000000000", "list 3", 1, true},
    };
    int have = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link + std::string(" of ") + std::to_string(c.items));
        if (c.items > have) {
            database.executeImmediate("DELETE FROM TNEWS");
            addNews(c.items);
            have = c.items;
        }
        NewsBrowser b(database, folders);
        // Pages 0 and -7 show list 1, and the huge number shows list 3, the last page of 31 items,
        // so out-of-range pages are clamped before the page is built.
        EXPECT_EQ(b.follow(c.link).text(), c.outcome);
        const std::string p = page();
        EXPECT_EQ(count(p, "class=\"news_title\""), c.titles);
        // nav_first.gif is written only inside the navigation bar, so its presence tells whether
        // the bar was written.
        EXPECT_EQ(p.find("nav_first.gif") != std::string::npos, c.navigation);
        EXPECT_EQ(p.rfind("<html>\r\n<head>\r\n<title>Новости</title>", 0), 0u);
    }
}

TEST_F(NewsPages, ItemWithoutFullTextHasNoLinks) {
    addNews(3);  // item 3 has no full text and is the newest
    NewsBrowser b(database, folders);
    // showList returns the page it showed.
    EXPECT_EQ(b.showList(1), 1);
    const std::string p = page();
    // The two spaces before class belong to the linkless title span and must match exactly.
    EXPECT_NE(p.find("<span  class=\"news_title\">Новость 3</span><br>"), std::string::npos);
    EXPECT_EQ(p.find("?news=open&id=3"), std::string::npos);
    // Of the three items only 1 and 2 have full text, so exactly two links to more are written.
    EXPECT_EQ(count(p, "подробнее...</a>"), 2u);
}

TEST_F(NewsPages, DetailPageAndItsBackLink) {
    addNews(40);
    NewsBrowser b(database, folders);
    // An id that is not a number falls back to 1, and page 3 is kept for the back link; the
    // outcome names the id, then the page.
    EXPECT_EQ(b.follow("?news=open&id=x&page=3").text(), "news 1 3");
    std::string p = page();
    EXPECT_EQ(p.rfind("<html>\r\n<head>\r\n<title>Новость</title>", 0), 0u);
    EXPECT_NE(p.find("<span  class=\"news_title\">Новость 1</span><img src=\"new.gif\""),
              std::string::npos);
    EXPECT_NE(p.find("<span class=\"news_text\">\r\nПолный текст 1\r\n</span>\r\n<p>\r\n"
                     "<a href=\"?news=back&page=3\" class=\"news_next\">"),
              std::string::npos);
    // A return page beyond the list is clamped; an id that names nothing shows no item.
    EXPECT_EQ(b.follow("?news=open&id=99999999999&page=50").text(), "news 99999999999 3");
    p = page();
    EXPECT_EQ(p.find("news_title"), std::string::npos);
    EXPECT_EQ(b.follow("?news=back&page=2").text(), "list 2");
    // https is not followed, while http is reported as opened with the whole URL, query included.
    EXPECT_EQ(b.follow("https://example.com").text(), "ignored");
    EXPECT_EQ(b.follow("http://example.com/a?b=1").text(), "open http://example.com/a?b=1");
}

// Titles are data, introductions are the supplier's markup; characters outside cp1251 survive
// as references.
TEST_F(NewsPages, TitlesEscapedIntroductionsKept) {
    // Inserted directly to control the titles: item 1's title holds markup characters and quotes,
    // and item 2's title starts with Ё.
    database.executeImmediate(
        "INSERT INTO TNEWS (FID, FIDADM_NEWS, FNEWDATE, FTITLE, FINTOTEXT, FTEXT) VALUES "
        "(1, 1, DATE '2026-03-01', 'A <b> & \"B\"', '<i>курсив</i>', '')");
    database.executeImmediate(
        "INSERT INTO TNEWS (FID, FIDADM_NEWS, FNEWDATE, FTITLE, FINTOTEXT, FTEXT) VALUES "
        "(2, 2, DATE '2026-02-01', 'Ёлка', '<p>x</p>', 'y')");
    database.defaultTransaction().commitRetaining();
    NewsBrowser b(database, folders);
    b.showList(1);
    const std::string raw = readFile(folders.html() / "preview.htm");
    const std::string p = text::cp1251ToUtf8(raw);
    // The title is escaped to &lt; &gt; &amp; &quot;, while the introduction's tags appear as
    // written, between CRLFs.
    EXPECT_NE(p.find(">A &lt;b&gt; &amp; &quot;B&quot;</span>"), std::string::npos);
    EXPECT_NE(p.find("\r\n<i>курсив</i>\r\n"), std::string::npos);
    EXPECT_NE(raw.find("\xA8\xEB\xEA\xE0"), std::string::npos);  // "Ёлка" in cp1251
}

// A plain file put where the Html folder was makes writing preview.htm fail, and the exception
// message must name that file.
TEST_F(NewsPages, UnwritableFolderFailsWithTheFileName) {
    addNews(1);
    NewsBrowser b(database, folders);
    std::filesystem::remove_all(folders.html());
    std::ofstream(folders.html()) << "a file where the folder should be";
    try {
        b.showList(1);
        // Reaching this line means showList returned without an error.
        FAIL() << "written";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("preview.htm"), std::string::npos) << e.what();
    }
}

// Name, picture and link are all escaped for HTML attributes; the stylesheet is updatelist.css in
// home's Html folder, and the picture path is the banner folder followed by the bare name.
TEST(BannerPage, EscapesDataAndKeepsThePictureInItsFolder) {
    app::ProgramFolders f;
    f.home = "/opt/z";
    const app::HtmlFrame frame = app::HtmlFrame::forFolder(f);
    const std::string page =
        bannerPage(frame, "/opt/z/Html/Banners/",
                   {"Скидки \"<&\"", "b1.png", "http://example.com/?a=1&b=\"2\""});
    EXPECT_EQ(page,
              "<html>\r\n<head>\r\n<title></title>\r\n<link href=\"/opt/z/Html/"
              "updatelist.css\" rel=\"stylesheet\" type=\"text/css\">\r\n<meta "
              "http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n"
              "</head>\r\n<body>\r\n<a href=\"http://example.com/?a=1&amp;b=&quot;2&quot;\">"
              "<img src=\"/opt/z/Html/Banners/b1.png\"  border=\"0\"  alt=\"Скидки "
              "&quot;&lt;&amp;&quot;\"></a>\r\n</body>\r\n</html>\r\n");
    // A picture name that would leave the banner folder shows no picture.
    for (const char* bad : {"../../etc/passwd", "/etc/passwd", "a/../../b.png", "sub/b.png"}) {
        // Parent steps, an absolute path and even a plain subfolder are all refused here, and a
        // refused name leaves src empty.
        const std::string p = bannerPage(frame, "/opt/z/Html/Banners/", {"n", bad, "l"});
        EXPECT_NE(p.find("<img src=\"\""), std::string::npos) << bad;
    }
}

TEST_F(NewsPages, ActiveBannerRotatesAndNoneGivesEmptyText) {
    // With no banner rows the result is an empty string, not an empty frame.
    EXPECT_EQ(activeBannerPage(database, folders), "");
    database.executeImmediate(
        "INSERT INTO TBANNERS (FID, FNAME, FIMAGE, FLINKDATA, FPUBLIC) VALUES "
        "(1, 'Первый', 'one.png', 'http://one.example', 1)");
    database.executeImmediate(
        "INSERT INTO TBANNERS (FID, FNAME, FIMAGE, FLINKDATA, FPUBLIC) VALUES "
        "(2, 'Второй', 'two.png', 'http://two.example', 1)");
    database.executeImmediate(
        "INSERT INTO TBANNERS (FID, FNAME, FIMAGE, FLINKDATA, FPUBLIC) VALUES "
        "(3, 'Скрытый', 'three.png', 'http://three.example', 0)");
    database.defaultTransaction().commitRetaining();
    // Two calls in a row give the two public banners in turn, first 1 and then 2; the row with
    // FPUBLIC 0 appears in neither.
    const std::string a = activeBannerPage(database, folders);
    const std::string b = activeBannerPage(database, folders);
    EXPECT_NE(a.find("alt=\"Первый\""), std::string::npos);
    EXPECT_NE(a.find(folders.banners().string() + "/one.png"), std::string::npos);
    EXPECT_NE(b.find("alt=\"Второй\""), std::string::npos);
    EXPECT_EQ((a + b).find("Скрытый"), std::string::npos);
}

TEST_F(NewsPages, AboutTextsFromEncipheredSettings) {
    // Replaces one TCONST row; an enciphered value is converted to cp1251 first and then
    // enciphered with the catalogue key.
    auto set = [&](int id, const std::string& value, bool enc) {
        database.executeImmediate("DELETE FROM TCONST WHERE FID = " + std::to_string(id));
        db::Statement st(database, "INSERT INTO TCONST (FID, FVALUE) VALUES (:I, :V)");
        st.setParam("I", id);
        st.setParam("V",
                    enc ? app::cryptText(text::utf8ToCp1251(value), app::CryptKey::Catalogue, true)
                        : value);
        st.execute();
    };
    set(0, "01.12.2026", false);
    set(11, "Каталог инструмента", true);
    set(17, "Москва, ул. Тестовая, 1", true);
    set(18, "+7 495 000-00-00", true);
    set(19, "", true);
    set(20, "info@example.com", true);
    set(21, "www.example.com", true);
    set(22, "  ", true);
    database.defaultTransaction().commitRetaining();
    // With setting 19 empty, the telephone holds only setting 18, and the map name of two spaces
    // gives no map file.
    AboutTexts a = readAboutTexts(database, folders);
    EXPECT_EQ(a.program, "Система \"Zentra " + app::programVersion() + "\"");
    EXPECT_EQ(a.catalogue, "Каталог инструмента");
    EXPECT_EQ(a.telephone, "+7 495 000-00-00");  // no fax
    // The double space after от is part of the expected text.
    EXPECT_EQ(a.update, "Обновление от  01.12.2026");
    EXPECT_EQ(a.email, "info@example.com");
    EXPECT_EQ(mailLink(a.email), "mailto:info@example.com");
    EXPECT_EQ(webLink(a.site), "http://www.example.com");
    EXPECT_EQ(webLink("https://x.example"), "https://x.example");
    EXPECT_FALSE(a.mapFile);

    set(19, "+7 495 000-00-01", true);
    set(22, " Html/map.png ", true);
    database.defaultTransaction().commitRetaining();
    a = readAboutTexts(database, folders);
    EXPECT_EQ(a.telephone, "+7 495 000-00-00; Факс: +7 495 000-00-01");
    ASSERT_TRUE(a.mapFile);
    EXPECT_EQ(*a.mapFile, folders.home / "Html/map.png");

    set(22, "../outside.png", true);
    database.defaultTransaction().commitRetaining();
    // A map name that leads above home gives no map file.
    EXPECT_FALSE(readAboutTexts(database, folders).mapFile);

    // Nothing is inserted: a missing enciphered setting fails as the settings always do.
    database.executeImmediate("DELETE FROM TCONST WHERE FID = 19");
    database.defaultTransaction().commitRetaining();
    EXPECT_THROW(readAboutTexts(database, folders), std::exception);
    db::Statement n(database, "SELECT count(*) FROM TCONST WHERE FID = 19");
    EXPECT_EQ(n.executeScalar().toInt(), 0);
}
