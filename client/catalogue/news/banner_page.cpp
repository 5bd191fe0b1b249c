#include "banner_page.h"

#include "database.h"
#include "safe_files.h"
#include "statement.h"
#include "statements.h"
#include "text/markup.h"

namespace zentra::catalogue::news {

std::optional<ActiveBanner> fetchActiveBanner(db::Database& db) {
    db::Statement st(db, sql::qGetActiveBanner.select);
    st.execute();
    std::optional<ActiveBanner> b;
    if (st.fetch()) {
        b = ActiveBanner{st.value("FNAME").toText(), st.value("FIMAGE").toText(),
                         st.value("FLINKDATA").toText()};
    }
    st.close();
    // The procedure stamps the banner as shown; the stamp is what makes the strip rotate.
    db.defaultTransaction().commitRetaining();
    return b;
}

std::string bannerPage(const app::HtmlFrame& frame, const std::string& bannerFolder,
                       const ActiveBanner& banner) {
    // Only a plain name inside the banner folder; anything else shows no picture.
    const auto image = updates::safeRelativeName(banner.image, false);
    const std::string src = image ? bannerFolder + *image : std::string();
    const std::string body = "<a href=\"" + text::escapeMarkup(banner.link) + "\"><img src=\"" +
                             text::escapeMarkup(src) + "\"  border=\"0\"  alt=\"" +
                             text::escapeMarkup(banner.name) + "\"></a>";
    return frame.page("", body, true);
}

std::string activeBannerPage(db::Database& db, const app::ProgramFolders& folders) {
    const auto banner = fetchActiveBanner(db);
    if (!banner) return {};
    return bannerPage(app::HtmlFrame::forFolder(folders), folders.banners().string() + "/",
                      *banner);
}

}  // namespace zentra::catalogue::news
