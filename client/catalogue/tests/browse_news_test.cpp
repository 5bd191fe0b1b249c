// zentra-browse search, news, banner and about as acceptance runs them, on a copy of the demo
// catalogue: the lines printed, the page file written, the exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "database.h"
#include "statement.h"
#include "support/test_support.h"
#include "text/cp1251.h"

using namespace zentra;

namespace {

struct ToolRun {
    int code;
    std::string out, err;
};

// Each test gets its own home made from the demo template, so the news, products and pages one
// test writes never reach another.
class BrowseNews : public ::testing::Test {
  protected:
    // Works on the copy directly, before any tool run: ten extra news items and two products,
    // committed and closed so the tool can open the file afterwards.
    void SetUp() override {
        zentra::testing::copyTemplateDatabase("demo", home);
        db::Database database;
        db::ConnectParams p;
        p.database = home.file("Zentra.fdb");
        database.open(p);
        // Ten more news items: 16 in all, two list pages.
        db::Statement ins(database,
                          "INSERT INTO TNEWS (FIDADM_NEWS, FNEWDATE, FTITLE, FINTOTEXT, FTEXT) "
                          "VALUES (:K, :D, :T, 'кратко', '')");
        // Keys 901 to 910, dated the first ten days of January 2020. With the six demo items that
        // makes 16, so a 15-title first page leaves one title for page 2.
        for (int k = 1; k <= 10; ++k) {
            ins.setParam("K", 900 + k);
            ins.setParam("D", text::Date::fromYmd(2020, 1, k));
            ins.setParam("T", "Старая новость " + std::to_string(k));
            ins.execute();
        }
        // Each product borrows the group of the first product row and costs 10; only the number
        // and name are bound.
        db::Statement product(database,
                              "INSERT INTO TPRODUCTS (FIDDIRECTORIES, FNUMBER, FNAME, FPRICE) "
                              "SELECT FIRST 1 FIDDIRECTORIES, :N, :NAME, 10 FROM TPRODUCTS");
        product.setParam("N", "OH-1");
        product.setParam("NAME", "Нож O'Hara");
        product.execute();
        product.setParam("N", "SQL-1");
        // A name shaped like a quoted SQL condition. The search test expects exactly this one
        // product back, so the text must be matched literally.
        product.setParam("NAME", "x' OR '1'='1");
        product.execute();
        database.defaultTransaction().commit();
        database.close();
    }
    // Caller arguments are pasted into a shell line unquoted, which is why the cases quote links
    // themselves. Standard error goes to a file in the home and is read back after the pipe
    // closes.
    ToolRun run(const std::string& args) {
        const std::string cmd = std::string(ZENTRA_BROWSE) + " --home " + home.path().string() +
                                " " + args + " 2>" + home.file("err");
        ToolRun r{};
        FILE* p = popen(cmd.c_str(), "r");
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            r.out.append(buf.data(), n);
        const int status = pclose(p);
        // A run ended by a signal gives -1, which no exit code can equal.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream e(home.file("err"));
        r.err.assign(std::istreambuf_iterator<char>(e), {});
        return r;
    }
    // The page is stored in CP1251 and converted here, so titles and links can be searched as
    // UTF-8.
    std::string page() {
        std::ifstream in(home.path() / "Html" / "preview.htm", std::ios::binary);
        return text::cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // Each search restarts one character past the last hit, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    static size_t count(const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
            ++n;
        return n;
    }

    zentra::testing::TempDir home;
};

}  // namespace

TEST_F(BrowseNews, NewsPagesAndLinks) {
    // The Html folder does not exist yet: the page makes it.
    struct Case {
        const char* args;
        const char* out;
        size_t titles;  // on the page written (unchanged for links that write none)
    };
    // Order matters: links that write no page are checked against the last page written, the
    // one-title page 2. Page numbers 0 and -1 fall back to list 1, and an out-of-range number
    // lands on the last page.
    const Case cases[] = {
        {"news", "list 1\n", 15},
        {"news --link '?pagenav=2'", "list 2\n", 1},
        {"news --link '?pagenav=0'", "list 1\n", 15},
        {"news --link '?pagenav=-1'", "list 1\n", 15},
        {"news --link '?pagenav=99999999999'", "list 2\n", 1},
        {"news --link 'https://example.com/'", "ignored\n", 1},
        {"news --link 'file:///etc/passwd?u=http:'", "ignored\n", 1},
        {"news --link 'http://example.com/a'", "open http://example.com/a\n", 1},
        {"news --link 'mailto:info@example.com'", "open mailto:info@example.com\n", 1},
        {"news --link '?news=back&page=x'", "list 1\n", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(count(page(), "class=\"news_title\""), c.titles);
    }
    // A non-numeric id must still succeed, and the page written keeps page=2 in its back link.
    const ToolRun r = run("news --link '?news=open&id=abc&page=2'");
    EXPECT_EQ(r.out, "news 1 2\n");
    EXPECT_NE(page().find("?news=back&page=2"), std::string::npos);
    // An unknown option is a usage error, exit 2, unlike the exit 1 of failed runs.
    EXPECT_EQ(run("news --bogus").code, 2);
}

TEST_F(BrowseNews, SearchTakesTextAsText) {
    // Double quotes keep the single quote inside the one shell argument.
    ToolRun r = run("search --name \"O'Hara\"");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "found: 1\nOH-1\tНож O'Hara\n");
    r = run("search --name \"x' OR '1'='1\"");
    EXPECT_EQ(r.out, "found: 1\nSQL-1\tx' OR '1'='1\n");
    // OH-1 costs 10, so "above 12,5" finds nothing and "below 12,5" finds it. The lower-case
    // "o'hara" matching "O'Hara" shows name search ignores case. The price takes a decimal comma.
    r = run("search --price-op gt --price 12,5 --name \"o'hara\"");
    EXPECT_EQ(r.out, "found: 0\n");
    // The nothing-found message goes to standard error, while standard output still carries
    // "found: 0".
    EXPECT_NE(r.err.find("не найдены"), std::string::npos);
    r = run("search --price-op lt --price 12,5 --name \"o'hara\"");
    EXPECT_EQ(r.out, "found: 1\nOH-1\tНож O'Hara\n");
    // A price that is not a number is a runtime error, exit 1, while the unsupported operator "ge"
    // below is a usage error, exit 2.
    r = run("search --price 'двенадцать'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Цена указана неверно"), std::string::npos);
    EXPECT_EQ(run("search --price-op ge --price 1").code, 2);
}

TEST_F(BrowseNews, BannerAndAbout) {
    ToolRun r = run("banner");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("updatelist.css"), std::string::npos);
    // The banner image path must be absolute, under the home's Html/Banners folder.
    EXPECT_NE(r.out.find(home.path().string() + "/Html/Banners/banner1.png\"  border=\"0\"  "
                                                "alt=\"Баннер 1\""),
              std::string::npos);
    r = run("about");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\nupdate: Обновление от  01.12.2026\n"), std::string::npos);
    EXPECT_NE(r.out.find("\ntelephone: +7 495 000-00-00; Факс: +7 495 000-00-09\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\nmap: " + home.path().string() + "/Html/map.png\n"), std::string::npos);
}
