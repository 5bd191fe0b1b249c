#include "news_pages.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <stdexcept>

#include "app_services.h"
#include "database.h"
#include "safe_files.h"
#include "statement.h"
#include "text/format_settings.h"
#include "text/markup.h"

namespace zentra::catalogue::news {

namespace {

constexpr std::string_view kNewMark =
    "<img src=\"new.gif\" alt=\"Последняя новость\" width=\"37\" height=\"16\" border=\"0\">";

void line(std::string& out, std::string_view text) {
    out += text;
    out += "\r\n";
}

std::string num(long long n) {
    return std::to_string(n);
}

std::string dateText(const text::Date& d) {
    return d.isValid() ? text::FormatSettings::russian().formatDate(d) : std::string();
}

// The table name is part of the statement text, so only a plain identifier is accepted.
std::string checkedTable(std::string_view table) {
    bool ok = !table.empty() && table.size() <= 63;
    for (size_t i = 0; ok && i < table.size(); ++i) {
        const char c = table[i];
        ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
             (i > 0 && c >= '0' && c <= '9');
    }
    if (!ok)
        throw std::invalid_argument("недопустимое имя таблицы новостей: " + std::string(table));
    return std::string(table);
}

NewsItem readItem(const db::Statement& st) {
    NewsItem n;
    n.id = st.value(0).toInt();
    n.date = st.value(1).toDate();
    n.title = st.value(2).toText();
    n.intro = st.value(3).toText();
    n.text = st.value(4).toText();
    n.status = static_cast<int>(st.value(5).toInt());
    return n;
}

long long countItems(db::Database& db, const std::string& table) {
    db::Statement st(db, "SELECT count(FID) FROM " + table);
    return st.executeScalar().toInt();
}

}  // namespace

long long newsPageCount(long long total, int perPage) {
    assert(perPage > 0);
    if (total <= 0) return 1;
    return total / perPage + (total % perPage != 0 ? 1 : 0);
}

long long clampNewsPage(long long page, long long total, int perPage) {
    const long long pages = newsPageCount(total, perPage);
    return page < 1 ? 1 : page > pages ? pages : page;
}

std::string BuildPageNavigation(long long total, int perPage, long long current) {
    if (perPage <= 0 || total < perPage) return {};
    const long long pages = newsPageCount(total, perPage);
    if (pages == 1) return {};
    const auto cell = [](long long page, const char* image, const char* alt) {
        return "    <td width=\"16\" height=\"16\"><a href=\"?pagenav=" + num(page) +
               "\"><img src=\"" + image + "\" alt=\"" + alt +
               "\" width=\"16\" height=\"16\" border=\"0\"></a></td>";
    };
    std::string out;
    line(out, "<table border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"3\">");
    line(out, "  <tr>");
    line(out, cell(1, "nav_first.gif", "&lt;&lt;"));
    line(out, cell(current < 2 ? 1 : current - 1, "nav_prev.gif", "&lt;"));
    for (long long k = 1; k <= pages; ++k) {
        if (k == current) {
            line(out, "<td width=\"16\" height=\"16\"><span class=\"page_nav\"> -" + num(k) +
                          "- </span></td>");
        } else {
            line(out, "<td width=\"16\" height=\"16\"><a href=\"?pagenav=" + num(k) +
                          "\" class=\"page_nav\"> -" + num(k) + "- </a></td>");
        }
    }
    line(out, cell(std::min(current + 1, pages), "nav_next.gif", "&gt;"));
    line(out, cell(pages, "nav_last.gif", "&gt;&gt;"));
    line(out, "  </tr>");
    line(out, "</table>");
    return out;
}

std::string newsListBody(const std::vector<NewsItem>& items, long long page) {
    std::string out;
    for (const NewsItem& n : items) {
        const std::string title = text::escapeMarkup(n.title);
        const std::string mark = n.status == 1 ? std::string(kNewMark) : std::string();
        const bool full = !n.text.empty();
        if (full) {
            line(out, "<a href=\"?news=open&id=" + num(n.id) + "\" class=\"news_title\">" + title +
                          mark + "</a><br>");
        } else {
            line(out, "<span  class=\"news_title\">" + title + "</span>" + mark + "<br>");
        }
        line(out,
             "<span class=\"news_createdate\">" + text::escapeMarkup(dateText(n.date)) + "</span>");
        line(out, "<hr>");
        line(out, "<span class=\"news_text\">");
        line(out, n.intro);
        line(out, "</span>");
        if (full) {
            line(out, "<a href=\"?news=open&id=" + num(n.id) + "&page=" + num(page) +
                          "\" class=\"news_next\"> <img src=\"next.gif\" alt=\"подробнее ...\" "
                          "width=\"9\" height=\"9\" border=\"0\"> подробнее...</a>");
        }
        line(out, "<br>");
        line(out, "<br>");
    }
    return out;
}

std::string newsDetailBody(const std::optional<NewsItem>& item, long long page) {
    std::string out;
    if (item) {
        const NewsItem& n = *item;
        line(out, "<span  class=\"news_title\">" + text::escapeMarkup(n.title) + "</span>" +
                      (n.status == 1 ? std::string(kNewMark) : std::string()) + "<br>");
        line(out,
             "<span class=\"news_createdate\">" + text::escapeMarkup(dateText(n.date)) + "</span>");
        line(out, "<hr>");
        line(out, "<span class=\"news_text\">");
        line(out, n.intro);
        line(out, "</span>");
        line(out, "<span class=\"news_text\">");
        line(out, n.text);
        line(out, "</span>");
        line(out, "<p>");
        line(out, "<a href=\"?news=back&page=" + num(page) +
                      "\" class=\"news_next\"> <img src=\"next.gif\" alt=\"назад\" width=\"9\" "
                      "height=\"9\" border=\"0\"> назад</a>");
        line(out, "</p>");
    }
    return out;
}

void writeNewsPage(const std::filesystem::path& path, std::string_view utf8Page) {
    // A fresh program folder may not have its Html folder yet; the write reports the rest.
    updates::ensureFolder(path.parent_path());
    updates::writeFileReplacing(path, text::utf8ToCp1251Markup(utf8Page));
}

long long BuildNewsListPage(std::string_view title, const std::filesystem::path& path,
                            db::Database& db, long long page, std::string_view table,
                            const app::HtmlFrame& frame) {
    const std::string t = checkedTable(table);
    const long long total = countItems(db, t);
    page = clampNewsPage(page, total);
    db::Statement st(db,
                     "SELECT FIRST :PFIRST SKIP :PSKIP FID, FNEWDATE, FTITLE, FINTOTEXT, "
                     "FTEXT, FSTATUS FROM " +
                         t + " ORDER BY FNEWDATE DESC, FID DESC");
    st.setParam("PFIRST", kNewsPerPage);
    st.setParam("PSKIP", (page - 1) * kNewsPerPage);
    st.execute();
    std::vector<NewsItem> items;
    while (st.fetch())
        items.push_back(readItem(st));
    writeNewsPage(path, frame.page(title, newsListBody(items, page) +
                                              BuildPageNavigation(total, kNewsPerPage, page)));
    return page;
}

long long BuildNewsPage(std::string_view title, const std::filesystem::path& path, db::Database& db,
                        long long page, long long id, std::string_view table,
                        const app::HtmlFrame& frame) {
    const std::string t = checkedTable(table);
    page = clampNewsPage(page, countItems(db, t));
    std::optional<NewsItem> item;
    // Keys are 32-bit integers: a larger number names no item and is never sent.
    if (id >= INT_MIN && id <= INT_MAX) {
        db::Statement st(db, "SELECT  FID, FNEWDATE, FTITLE, FINTOTEXT, FTEXT, FSTATUS FROM " + t +
                                 " WHERE FID=:PID");
        st.setParam("PID", id);
        st.execute();
        if (st.fetch()) item = readItem(st);
    }
    writeNewsPage(path, frame.page(title, newsDetailBody(item, page)));
    return page;
}

}  // namespace zentra::catalogue::news
