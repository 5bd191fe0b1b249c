#include "link_router.h"

#include "parse_url.h"
#include "text/cp1251.h"
#include "text/format_settings.h"

namespace zentra::catalogue::news {

long long linkNumber(std::string_view text) {
    const auto n = text::parseMachineInteger(text);
    return n ? *n : 1;
}

bool opensOnDesktop(std::string_view url) {
    const TParseURL u(url);
    return text::equalsNoCase(u.scheme, "http") || text::equalsNoCase(u.scheme, "mailto");
}

LinkRoute routeDesktopLink(std::string_view url) {
    LinkRoute r;
    r.url = std::string(url);
    r.action = opensOnDesktop(url) ? LinkAction::OpenExternal : LinkAction::Ignore;
    return r;
}

LinkRoute routeNewsLink(std::string_view url) {
    const TParseURL u(url);
    LinkRoute r;
    r.url = std::string(url);
    if (u.has("pagenav")) {
        r.action = LinkAction::ListPage;
        r.page = linkNumber(u.value("pagenav"));
    } else if (u.value("news") == "open") {
        r.action = LinkAction::NewsItem;
        r.id = linkNumber(u.value("id"));
        r.page = linkNumber(u.value("page"));
    } else if (u.value("news") == "back") {
        r.action = LinkAction::ListPage;
        r.page = linkNumber(u.value("page"));
    } else {
        return routeDesktopLink(url);
    }
    return r;
}

}  // namespace zentra::catalogue::news
