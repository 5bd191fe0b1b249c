// The news pages of the main window: one page of the list (15 items), the detail page of one
// item and the navigation bar, written as one cp1251 file ("preview.htm" in the Html folder)
// that the news viewer shows. Titles and dates are data and are escaped; the introductions and
// full texts are the supplier's HTML and stay markup.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/datetime.h"

namespace zentra::db {
class Database;
}
namespace zentra::app {
struct HtmlFrame;
}

namespace zentra::catalogue::news {

inline constexpr int kNewsPerPage = 15;
inline constexpr std::string_view kNewsTable = "TNEWS";
inline constexpr std::string_view kNewsListTitle = "Новости";
inline constexpr std::string_view kNewsItemTitle = "Новость";

struct NewsItem {
    long long id = 0;
    text::Date date;
    std::string title;  // plain text
    std::string intro;  // markup
    std::string text;   // markup; empty when the item has no full text
    int status = 0;     // 1: the latest news, marked
};

// Pages there are for `total` items: at least 1, so an empty list still has its page 1.
long long newsPageCount(long long total, int perPage = kNewsPerPage);
// The page actually shown for a requested one: 1 .. newsPageCount.
long long clampNewsPage(long long page, long long total, int perPage = kNewsPerPage);

// The navigation bar; empty when all items fit on one page.
std::string BuildPageNavigation(long long total, int perPage, long long current);

// The lines of one list page and of one detail page, each line ended by CR LF.
std::string newsListBody(const std::vector<NewsItem>& items, long long page);
std::string newsDetailBody(const std::optional<NewsItem>& item, long long page);

// Writes list page `page` (clamped) of `table` to `path` in the page frame and returns the
// page written. Throws when the database or the file fails.
long long BuildNewsListPage(std::string_view title, const std::filesystem::path& path,
                            db::Database& db, long long page, std::string_view table,
                            const app::HtmlFrame& frame);

// Writes the detail page of item `id` with a link back to list page `page` (clamped), and
// returns that page. An id that names no item gives the page without an item.
long long BuildNewsPage(std::string_view title, const std::filesystem::path& path, db::Database& db,
                        long long page, long long id, std::string_view table,
                        const app::HtmlFrame& frame);

// Writes a UTF-8 page as cp1251 (other characters as numeric references) through a
// temporary file renamed into place, making the folder when it is missing; throws with the
// file's name when it cannot.
void writeNewsPage(const std::filesystem::path& path, std::string_view utf8Page);

}  // namespace zentra::catalogue::news
