// The places where the browser window hands work to the product details, news and banner
// parts. Each is an interface, so those parts plug in their full implementations (news and
// banner: news_view.h); the plain details here do the least that keeps the window truthful:
// the product's name and annotation with its picture file.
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

// The plain details: picture from the product picture folder (or "Нет изображения"),
// name and annotation as the description. Attributes are not shown by it.
std::unique_ptr<ProductDetailsHook> plainProductDetails(const app::ProgramFolders& folders,
                                                        QLabel* picture, QLabel* noPicture,
                                                        QTextBrowser* description);
}  // namespace zentra::catalogue
