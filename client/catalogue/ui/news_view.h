// The news page and the banner strip of the main window over the news classes: the news
// hook builds the pages, a click in the news viewer follows the page links, and the viewers
// of descriptions and banners hand only http and mailto links to the desktop.
#pragma once

#include <QObject>
#include <filesystem>
#include <memory>

#include "about_window.h"
#include "app_services.h"
#include "browser_hooks.h"

class QLabel;
class QTextBrowser;
class QUrl;

namespace zentra::catalogue {

namespace news {
class NewsBrowser;
}

// Shows a cp1251 page file in a viewer, its relative pictures found in `folder`.
void showPageFile(QTextBrowser* viewer, const std::filesystem::path& file,
                  const std::filesystem::path& folder);

// Makes a viewer hand its links to the desktop rule only (product descriptions).
void routeDesktopLinks(QTextBrowser* viewer, LinkOpener opener);

class NewsView : public QObject, public NewsPageHook {
    Q_OBJECT
  public:
    NewsView(db::Database& db, const app::ProgramFolders& folders, QTextBrowser* viewer,
             LinkOpener opener);
    ~NewsView() override;

    // List page 1 with the title "Новости" into "Html/preview.htm" (the file the window shows).
    bool buildFirstNewsPage(const std::filesystem::path& file) override;
    // A click in the viewer.
    void linkClicked(const QUrl& url);

  private:
    QTextBrowser* viewer_;
    app::ProgramFolders folders_;
    LinkOpener opener_;
    std::unique_ptr<news::NewsBrowser> browser_;
};

class BannerView : public QObject, public BannerHook {
    Q_OBJECT
  public:
    BannerView(db::Database& db, const app::ProgramFolders& folders, QLabel* strip,
               LinkOpener opener);
    void ShowActiveBanner() override;

  private:
    db::Database& db_;
    app::ProgramFolders folders_;
    QLabel* strip_;
    LinkOpener opener_;
};

}  // namespace zentra::catalogue
