// The help window; see help_window.h.
#include "help_window.h"

#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include "text/cp1251.h"

namespace zentra::help {

// Splits `name` at its first '#', turns backslashes into slashes and adds a leading slash, so
// "images\\a.png#top" becomes path "/images/a.png" with fragment "top". Only the path is later
// passed to the help source.
QUrl helpUrl(const QString& name) {
    QUrl url;
    url.setScheme(QStringLiteral("help"));
    const int hash = name.indexOf('#');
    QString path = hash < 0 ? name : name.left(hash);
    path.replace('\\', '/');
    url.setPath(path.startsWith('/') ? path : '/' + path);
    if (hash >= 0) url.setFragment(name.mid(hash + 1));
    return url;
}

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    setObjectName("mHelp");
    // With link opening off, clicks reach only the anchorClicked handler below, which decides
    // whether to follow them.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Only the help's own links are followed.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        const QUrl target = source().resolved(link);
        if (target.scheme() == QLatin1String("help")) setSource(target);
    });
}

bool HelpBrowser::hasPage(const QString& name) const {
    // Reads the whole page to test that it exists. This is false while no source is set.
    return source_ && source_->read(helpUrl(name).path().toStdString()).has_value();
}

// Every resource of a page comes from the help source; other schemes get nothing.
QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    // Relative names resolve against the current page. An absolute URL of another scheme, such as
    // http, yields an empty QVariant, so nothing is fetched.
    if (!source_ || (name.scheme() != QLatin1String("help") && !name.isRelative())) return {};
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    const auto bytes = source_->read(url.path().toStdString());
    if (!bytes) return {};
    // Pages and style sheets are returned as text; pictures and any other resource type are
    // returned as raw bytes.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource) {
        // Pages of older help files are often in Windows-1251 without saying so.
        if (zentra::text::isValidUtf8(*bytes)) return QString::fromStdString(*bytes);
        return QString::fromStdU16String(zentra::text::cp1251ToUtf16(*bytes));
    }
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("fHelp");
    setWindowTitle(QStringLiteral("Справка"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QToolBar(this);
    browser_ = new HelpBrowser(this);
    QAction* back = tools->addAction(QStringLiteral("Назад"), browser_, &QTextBrowser::backward);
    QAction* forward = tools->addAction(QStringLiteral("Вперёд"), browser_, &QTextBrowser::forward);
    // Does nothing until setHomePage has been called, and again after each setHelpSource.
    tools->addAction(QStringLiteral("Содержание"), this, [this] {
        if (!home_.isEmpty()) showPage(home_);
    });
    back->setObjectName("aBack");
    forward->setObjectName("aForward");
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // The title follows each page's own title and falls back to the bare word when the page has
    // none.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Справка")
                                       : QStringLiteral("Справка - ") + title);
    });
    layout->addWidget(tools);
    layout->addWidget(browser_, 1);
    resize(760, 560);
}

void THelpWindow::setHelpSource(std::shared_ptr<const HelpSource> source) {
    browser_->setHelpSource(std::move(source));
    // Clears the history so that Back and Forward cannot lead to pages of the previous source. The
    // home page is cleared too and must be set again.
    browser_->clearHistory();
    home_.clear();
}

bool THelpWindow::showPage(const QString& page) {
    // The check runs before setSource, so a missing page leaves the shown page and the history as
    // they were.
    if (!browser_->hasPage(page)) return false;
    browser_->setSource(helpUrl(page), QTextDocument::HtmlResource);
    return true;
}

}  // namespace zentra::help
