// The banner strip: the active banner (GET_ACTIVE_BANNER rotates through the published ones)
// as a small page in the frame of the update-list style sheet. The banner's name, link and
// picture name come from update packages and are escaped; the picture must be a plain file of
// the banner folder.
#pragma once

#include <optional>
#include <string>

#include "app_services.h"

namespace zentra::db {
class Database;
}

namespace zentra::catalogue::news {

struct ActiveBanner {
    std::string name;
    std::string image;  // file name in "Html/Banners/"
    std::string link;
};

// Runs qGetActiveBanner (which marks the banner as shown) and commits; nullopt without one.
std::optional<ActiveBanner> fetchActiveBanner(db::Database& db);

// The strip's page for `banner`; `bannerFolder` ends with "/".
std::string bannerPage(const app::HtmlFrame& frame, const std::string& bannerFolder,
                       const ActiveBanner& banner);

// The page the strip gets now: empty text without an active banner.
std::string activeBannerPage(db::Database& db, const app::ProgramFolders& folders);

}  // namespace zentra::catalogue::news
