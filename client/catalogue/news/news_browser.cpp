#include "news_browser.h"

#include "news_pages.h"

namespace zentra::catalogue::news {

std::string NewsOutcome::text() const {
    switch (action) {
        case LinkAction::ListPage:
            return "list " + std::to_string(page);
        case LinkAction::NewsItem:
            return "news " + std::to_string(id) + " " + std::to_string(page);
        case LinkAction::OpenExternal:
            return "open " + url;
        case LinkAction::Ignore:
            break;
    }
    return "ignored";
}

NewsBrowser::NewsBrowser(db::Database& db, app::ProgramFolders folders, std::string_view table)
    : db_(db),
      folders_(std::move(folders)),
      frame_(app::HtmlFrame::forFolder(folders_)),
      table_(table) {}

std::filesystem::path NewsBrowser::pageFile() const {
    return folders_.html() / "preview.htm";
}

long long NewsBrowser::showList(long long page) {
    return BuildNewsListPage(kNewsListTitle, pageFile(), db_, page, table_, frame_);
}

NewsOutcome NewsBrowser::follow(std::string_view url) {
    const LinkRoute r = routeNewsLink(url);
    NewsOutcome o;
    o.action = r.action;
    o.url = r.url;
    o.id = r.id;
    switch (r.action) {
        case LinkAction::ListPage:
            o.page = showList(r.page);
            break;
        case LinkAction::NewsItem:
            o.page = BuildNewsPage(kNewsItemTitle, pageFile(), db_, r.page, r.id, table_, frame_);
            break;
        case LinkAction::OpenExternal:
        case LinkAction::Ignore:
            break;
    }
    return o;
}

}  // namespace zentra::catalogue::news
