// The places where the browser window hands work to the product details, news and banner
// parts. Each is an interface, so those parts plug in their full implementations: the product
// details are ProductDetailsPanels (details_panels.h), news and banner are news_view.h.
#pragma once

#include <filesystem>

namespace zentra::data {
class DataSet;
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

}  // namespace zentra::catalogue
