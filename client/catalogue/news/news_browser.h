// The news folder of the main window without the window: builds the first list page when the
// folder is selected and follows a click on a link of the news viewer, writing the page to
// show into "Html/preview.htm".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app_services.h"
#include "link_router.h"
#include "news_pages.h"

namespace zentra::db {
class Database;
}

namespace zentra::catalogue::news {

// What a click did.
struct NewsOutcome {
    LinkAction action = LinkAction::Ignore;
    long long page = 1;  // the list page shown, or the page the detail page returns to
    long long id = 0;
    std::string url;  // the link for the desktop
    // "list N", "news ID N", "open URL" or "ignored".
    std::string text() const;
};

class NewsBrowser {
  public:
    NewsBrowser(db::Database& db, app::ProgramFolders folders, std::string_view table = kNewsTable);

    // "Html/preview.htm", the one file every page is written to.
    std::filesystem::path pageFile() const;
    // List page `page` (clamped) with the title "Новости"; returns the page written.
    long long showList(long long page);
    // Follows a click in the news viewer; pages are written, desktop links only reported.
    NewsOutcome follow(std::string_view url);

  private:
    db::Database& db_;
    app::ProgramFolders folders_;
    app::HtmlFrame frame_;
    std::string table_;
};

}  // namespace zentra::catalogue::news
