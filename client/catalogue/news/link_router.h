// What a click on a link in the client's HTML viewers does. The news page's own links page
// through the list and open items; any other link is handed to the desktop only when its
// scheme is exactly http or mailto (any case), so "https:", "file:" and links that merely
// mention "http:" somewhere stay unopened.
#pragma once

#include <string>
#include <string_view>

namespace zentra::catalogue::news {

enum class LinkAction {
    ListPage,      // build list page `page`
    NewsItem,      // build the detail page of item `id`, returning to list page `page`
    OpenExternal,  // hand `url` to the desktop (browser or mail program)
    Ignore,        // nothing happens
};

struct LinkRoute {
    LinkAction action = LinkAction::Ignore;
    long long page = 1;  // as given; the page builder clamps it to the pages there are
    long long id = 1;
    std::string url;
};

// A page or item number from a link: a whole number, else 1.
long long linkNumber(std::string_view text);

// True when the link's scheme is exactly "http" or "mailto", in any case.
bool opensOnDesktop(std::string_view url);

// A click in the news viewer: "?pagenav=", "?news=open&id=&page=", "?news=back&page=", else
// the desktop rule.
LinkRoute routeNewsLink(std::string_view url);

// A click in the product description or the banner strip: the desktop rule only.
LinkRoute routeDesktopLink(std::string_view url);

}  // namespace zentra::catalogue::news
