/*
 * Connects the news viewer and the banner strip to the news classes. Page files are read as cp1251
 * bytes, converted to UTF-8 and set as HTML, with the html folder as the search path for relative
 * pictures. Each viewer has Qt's own link handling turned off, so every click arrives through
 * anchorClicked or linkActivated. The news view passes a clicked link to NewsBrowser::follow and
 * reloads the page file for list and item links. Descriptions and banners pass on only the links
 * that routeDesktopLink marks OpenExternal, and nothing is opened when the LinkOpener is empty.
 */
#include "news_view.h"

#include <QFile>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <cassert>

#include "banner_page.h"
#include "link_router.h"
#include "news_browser.h"
#include "text/cp1251.h"

namespace zentra::catalogue {

namespace {

// Converts by byte length rather than stopping at a zero byte; the size is narrowed to int for
// QString.
QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// The link as written in the page: a query-only link stays "?pagenav=2".
std::string linkText(const QUrl& url) {
    return url.toString().toStdString();
}

// Any route other than OpenExternal, such as a page link or an ignored link, does nothing here.
// The routed r.url, not the raw link text, goes to the opener.
void openIfAllowed(const LinkOpener& opener, const std::string& url) {
    const news::LinkRoute r = news::routeDesktopLink(url);
    if (r.action == news::LinkAction::OpenExternal && opener) opener(r.url);
}

}  // namespace

void showPageFile(QTextBrowser* viewer, const std::filesystem::path& file,
                  const std::filesystem::path& folder) {
    // A file that cannot be opened throws std::runtime_error naming the path, and the viewer keeps
    // its previous page.
    QFile f(q(file.string()));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("Не удалось открыть страницу " + file.string());
    const QByteArray bytes = f.readAll();
    // The search path is set before setHtml, so relative image sources resolve against `folder`
    // when the document loads them.
    viewer->setSearchPaths({q(folder.string())});
    viewer->setHtml(q(text::cp1251ToUtf8(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))));
}

void routeDesktopLinks(QTextBrowser* viewer, LinkOpener opener) {
    // Both are off so that QTextBrowser neither navigates by itself nor opens the system browser;
    // the click reaches only the lambda below.
    viewer->setOpenLinks(false);
    viewer->setOpenExternalLinks(false);
    // The viewer is the context object, so the connection ends with it; the opener is copied into
    // the lambda.
    QObject::connect(viewer, &QTextBrowser::anchorClicked, viewer,
                     [opener](const QUrl& url) { openIfAllowed(opener, linkText(url)); });
}

NewsView::NewsView(db::Database& db, const app::ProgramFolders& folders, QTextBrowser* viewer,
                   LinkOpener opener)
    : viewer_(viewer),
      folders_(folders),
      opener_(std::move(opener)),
      browser_(std::make_unique<news::NewsBrowser>(db, folders)) {
    // Same settings as routeDesktopLinks, but clicks go to linkClicked, which can also follow news
    // page links.
    viewer_->setOpenLinks(false);
    viewer_->setOpenExternalLinks(false);
    connect(viewer_, &QTextBrowser::anchorClicked, this, &NewsView::linkClicked);
}

NewsView::~NewsView() = default;

bool NewsView::buildFirstNewsPage(const std::filesystem::path& file) {
    // Every page goes to the one file the window shows.
    assert(file == browser_->pageFile());
    // The browser writes list page 1 to its own pageFile, which the assert ties to the file the
    // window shows. The method returns true unconditionally.
    browser_->showList(1);
    return true;
}

void NewsView::linkClicked(const QUrl& url) {
    // After follow, list and item links are shown by reloading pageFile from disk, with pictures
    // taken from the html folder.
    const news::NewsOutcome o = browser_->follow(linkText(url));
    switch (o.action) {
        case news::LinkAction::ListPage:
        case news::LinkAction::NewsItem:
            showPageFile(viewer_, browser_->pageFile(), folders_.html());
            break;
        case news::LinkAction::OpenExternal:
            if (opener_) opener_(o.url);
            break;
        case news::LinkAction::Ignore:
            break;
    }
}

BannerView::BannerView(db::Database& db, const app::ProgramFolders& folders, QLabel* strip,
                       LinkOpener opener)
    : db_(db), folders_(folders), strip_(strip), opener_(std::move(opener)) {
    // Rich text with mouse-accessible links makes the anchors clickable. With external opening
    // off, every activation goes through linkActivated to openIfAllowed.
    strip_->setTextFormat(Qt::RichText);
    strip_->setOpenExternalLinks(false);
    strip_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(strip_, &QLabel::linkActivated, this,
            [this](const QString& url) { openIfAllowed(opener_, url.toStdString()); });
}

void BannerView::ShowActiveBanner() {
    // The banner page is set as rich text, and the tooltip is cleared each time.
    strip_->setText(q(news::activeBannerPage(db_, folders_)));
    strip_->setToolTip({});
}

}  // namespace zentra::catalogue
