// The help window: a text browser whose pages, style sheets and pictures all come from one
// HelpSource. Links inside the help are followed; links elsewhere (web addresses, mail) are
// not opened, so the help never reaches the network.
#pragma once

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "help_source.h"

class QAction;

namespace zentra::help {

// URLs of the help's objects: "help:///catalogue.html", so that relative links resolve as in
// a folder of files.
QUrl helpUrl(const QString& name);

class HelpBrowser : public QTextBrowser {
  public:
    explicit HelpBrowser(QWidget* parent = nullptr);
    void setHelpSource(std::shared_ptr<const HelpSource> source) { source_ = std::move(source); }
    // Whether the help holds the page `name`.
    bool hasPage(const QString& name) const;
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    std::shared_ptr<const HelpSource> source_;
};

class THelpWindow : public QWidget {
  public:
    explicit THelpWindow(QWidget* parent = nullptr);
    void setHelpSource(std::shared_ptr<const HelpSource> source);
    // Shows `page` of the help; false (and nothing changes) when the help has no such page.
    bool showPage(const QString& page);
    // The page of the "Содержание" button.
    void setHomePage(const QString& page) { home_ = page; }
    HelpBrowser* browser() const { return browser_; }

  private:
    HelpBrowser* browser_;
    QString home_;
};

}  // namespace zentra::help
