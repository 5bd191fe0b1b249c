#include "browser_hooks.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QTextBrowser>
#include <fstream>

#include "app_services.h"
#include "database.h"
#include "dataset.h"
#include "statement.h"
#include "statements.h"
#include "text/cp1251.h"
#include "text/format_settings.h"
#include "text/markup.h"

namespace zentra::catalogue {

namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

class PlainNews : public NewsPageHook {
  public:
    PlainNews(db::Database& db, const app::ProgramFolders& folders)
        : db_(db), frame_(app::HtmlFrame::forFolder(folders)) {}

    bool buildFirstNewsPage(const std::filesystem::path& file) override {
        db::Statement st(db_,
                         "SELECT FIRST 10 FNEWDATE, FTITLE, FINTOTEXT FROM TNEWS "
                         "ORDER BY FNEWDATE DESC, FID DESC");
        st.execute();
        std::string body;
        const auto& fs = text::FormatSettings::russian();
        while (st.fetch()) {
            const text::Date d = st.value(0).toDate();
            body += "<p><span class=\"news_date\">" +
                    (d.isValid() ? fs.formatDate(d) : std::string()) + "</span> <b>" +
                    text::escapeMarkup(st.value(1).toText()) +
                    "</b><br><span class=\"news_text\">" + st.value(2).toText() + "</span></p>";
        }
        if (body.empty()) body = "<p>Новостей нет.</p>";
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // Generated pages are cp1251, as their frame declares.
        out << text::utf8ToCp1251Replacing(frame_.page("Новости", body));
        return static_cast<bool>(out);
    }

  private:
    db::Database& db_;
    app::HtmlFrame frame_;
};

class PlainBanner : public BannerHook {
  public:
    PlainBanner(db::Database& db, QLabel* strip) : db_(db), strip_(strip) {}
    void ShowActiveBanner() override {
        db::Statement st(db_, sql::qGetActiveBanner.select);
        st.execute();
        strip_->setText(st.fetch() ? q(st.value("FNAME").toText()) : QString());
    }

  private:
    db::Database& db_;
    QLabel* strip_;
};

}  // namespace

std::unique_ptr<NewsPageHook> plainNewsPage(db::Database& db, const app::ProgramFolders& folders) {
    return std::make_unique<PlainNews>(db, folders);
}

std::unique_ptr<BannerHook> plainBanner(db::Database& db, QLabel* strip) {
    return std::make_unique<PlainBanner>(db, strip);
}

}  // namespace zentra::catalogue
