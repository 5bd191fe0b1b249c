// The places where the browser window hands work to the product details, news and banner
// parts. Each is an interface, so those parts plug in their full implementations; the plain
// implementations here do the least that keeps the window truthful: a list of news headlines,
// the active banner's name. The product details are ProductDetailsPanels (details_panels.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

class QLabel;
class QTextBrowser;

namespace zentra::db {
class Database;
}
namespace zentra::data {
class DataSet;
}
namespace zentra::app {
struct ProgramFolders;
}

namespace zentra::catalogue {

// Fills the picture, description and attribute panels for the current row of `products`.
class ProductDetailsHook {
  public:
    virtual ~ProductDetailsHook() = default;
    virtual void ShowProductDetails(data::DataSet& products) = 0;
};

// Writes the first news page to `file`; false when there is no page to show.
class NewsPageHook {
  public:
    virtual ~NewsPageHook() = default;
    virtual bool buildFirstNewsPage(const std::filesystem::path& file) = 0;
};

// Shows the active banner in the banner strip.
class BannerHook {
  public:
    virtual ~BannerHook() = default;
    virtual void ShowActiveBanner() = 0;
};

// The plain news page: the latest headlines with their dates and introductions (the
// introductions are the supplier's markup, shown as such; the viewer runs no scripts).
std::unique_ptr<NewsPageHook> plainNewsPage(db::Database& db, const app::ProgramFolders& folders);
// The plain banner: the name of the banner GET_ACTIVE_BANNER gives, as text.
std::unique_ptr<BannerHook> plainBanner(db::Database& db, QLabel* strip);

}  // namespace zentra::catalogue
