// The link parser and the routing of clicks in the news viewer and the description viewer.
#include <gtest/gtest.h>

#include "link_router.h"
#include "parse_url.h"

using namespace zentra::catalogue::news;

// Each row gives a URL and its nine expected parts, with empty strings for absent parts. The cases
// cover: a full URL with credentials and port; query-only links as the news pages use them; mailto
// without slashes; an upper-case scheme kept as written; a bracketed IPv6 host; a colon inside the
// query; a backslash path split into folder and document; and a fragment that takes everything
// after #, a later ? included.
TEST(ParseUrl, SplitsEveryPart) {
    struct Case {
        const char* url;
        const char *scheme, *user, *password, *host, *port, *path, *document, *query, *fragment;
    };
    const Case cases[] = {
        {"http://user:pw@www.example.com:8080/dir/sub/page.htm?a=1&b=2#top", "http", "user", "pw",
         "www.example.com", "8080", "/dir/sub/", "page.htm", "a=1&b=2", "top"},
        {"?pagenav=2", "", "", "", "", "", "", "", "pagenav=2", ""},
        {"?news=open&id=5&page=3", "", "", "", "", "", "", "", "news=open&id=5&page=3", ""},
        {"mailto:info@example.com", "mailto", "", "", "", "", "", "info@example.com", "", ""},
        {"HTTPS://example.com", "HTTPS", "", "", "example.com", "", "", "", "", ""},
        {"ftp://anon@ftp.example.com/pub/", "ftp", "anon", "", "ftp.example.com", "", "/pub/", "",
         "", ""},
        {"http://[::1]:81/x", "http", "", "", "[::1]", "81", "/", "x", "", ""},
        {"file:///tmp/a.htm?u=http:", "file", "", "", "", "", "/tmp/", "a.htm", "u=http:", ""},
        {"c:\\dir\\page.htm", "", "", "", "", "", "c:\\dir\\", "page.htm", "", ""},
        {"page.htm#x?y", "", "", "", "", "", "", "page.htm", "", "x?y"},
        {"", "", "", "", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE covers every check in this pass of the loop, so a failure names the URL.
        const TParseURL u(c.url);
        SCOPED_TRACE(c.url);
        EXPECT_EQ(u.scheme, c.scheme);
        EXPECT_EQ(u.user, c.user);
        EXPECT_EQ(u.password, c.password);
        EXPECT_EQ(u.host, c.host);
        EXPECT_EQ(u.port, c.port);
        EXPECT_EQ(u.path, c.path);
        EXPECT_EQ(u.document, c.document);
        EXPECT_EQ(u.query, c.query);
        EXPECT_EQ(u.fragment, c.fragment);
    }
}

// The query holds a repeated id, an empty page value, a bare flag, and ID differing from id only
// by case.
TEST(ParseUrl, QueryValuesByExactName) {
    const TParseURL u("?news=open&id=7&page=&ID=9&flag&id=8");
    EXPECT_EQ(u.value("news"), "open");
    EXPECT_EQ(u.value("id"), "7");  // the first of its name
    EXPECT_EQ(u.value("ID"), "9");  // names are exact, case included
    // An empty value and an absent name both give an empty string; has is what tells them apart.
    EXPECT_EQ(u.value("page"), "");
    EXPECT_TRUE(u.has("page"));
    EXPECT_TRUE(u.has("flag"));
    EXPECT_EQ(u.value("Id"), "");
    EXPECT_FALSE(u.has("i"));  // no prefix matches
    EXPECT_FALSE(u.has("missing"));
}

// Page and id are compared only for the actions that carry them, and url only for OpenExternal, so
// those columns are not checked in the other rows.
TEST(LinkRouting, NewsViewerTable) {
    struct Case {
        const char* url;
        LinkAction action;
        long long page, id;
    };
    // A page that is not a number, empty or overflowing gives 1, while 0 and negatives pass
    // through unchanged. news=open reads id and page, news=back reads only page, and the value
    // open must match exactly. In this table only http and mailto, in any letter case, open
    // externally. https, file, javascript, a prefixed scheme and a mailto after # are ignored.
    const Case cases[] = {
        {"?pagenav=2", LinkAction::ListPage, 2, 1},
        {"?pagenav=abc", LinkAction::ListPage, 1, 1},  // not a number: 1
        {"?pagenav=", LinkAction::ListPage, 1, 1},
        {"?pagenav=0", LinkAction::ListPage, 0, 1},  // clamped when the page is built
        {"?pagenav=-3", LinkAction::ListPage, -3, 1},
        {"?pagenav=99999999999999999999", LinkAction::ListPage, 1, 1},  // overflows: not a number
        {"?news=open&id=12&page=2", LinkAction::NewsItem, 2, 12},
        {"?news=open&id=x&page=3", LinkAction::NewsItem, 3, 1},
        {"?news=open&id=4", LinkAction::NewsItem, 1, 4},
        {"?news=back&page=2", LinkAction::ListPage, 2, 1},
        {"?news=back&page=zz", LinkAction::ListPage, 1, 1},
        {"?news=OPEN&id=1", LinkAction::Ignore, 1, 1},  // values are exact
        {"?other=1", LinkAction::Ignore, 1, 1},
        {"http://example.com/", LinkAction::OpenExternal, 1, 1},
        {"HTTP://EXAMPLE.COM/", LinkAction::OpenExternal, 1, 1},
        {"mailto:info@example.com", LinkAction::OpenExternal, 1, 1},
        {"MailTo:info@example.com", LinkAction::OpenExternal, 1, 1},
        {"https://example.com/", LinkAction::Ignore, 1, 1},
        {"file:///etc/passwd?u=http:", LinkAction::Ignore, 1, 1},
        {"javascript:alert('http:')", LinkAction::Ignore, 1, 1},
        {"x-http://example.com", LinkAction::Ignore, 1, 1},
        {"news.htm#mailto:", LinkAction::Ignore, 1, 1},
        {"", LinkAction::Ignore, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const LinkRoute r = routeNewsLink(c.url);
        EXPECT_EQ(r.action, c.action);
        if (c.action == LinkAction::ListPage || c.action == LinkAction::NewsItem) {
            EXPECT_EQ(r.page, c.page);
        }
        if (c.action == LinkAction::NewsItem) {
            EXPECT_EQ(r.id, c.id);
        }
        if (c.action == LinkAction::OpenExternal) {
            EXPECT_EQ(r.url, c.url);
        }
    }
}

// The description viewer follows only the desktop rule: the news links do nothing there.
TEST(LinkRouting, DescriptionViewerOpensOnlyHttpAndMailto) {
    // The same http and mailto rule as the news viewer, but query links such as ?pagenav=2 do
    // nothing here.
    EXPECT_EQ(routeDesktopLink("?pagenav=2").action, LinkAction::Ignore);
    EXPECT_EQ(routeDesktopLink("http://example.com").action, LinkAction::OpenExternal);
    EXPECT_EQ(routeDesktopLink("mailto:a@b").action, LinkAction::OpenExternal);
    EXPECT_EQ(routeDesktopLink("https://example.com").action, LinkAction::Ignore);
    EXPECT_EQ(routeDesktopLink("file:///tmp/x.htm?u=http:").action, LinkAction::Ignore);
}
