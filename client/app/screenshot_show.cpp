#include "screenshot_show.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QTextBrowser>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

#include "about_texts.h"
#include "about_window.h"
#include "main_window.h"
#include "search_window.h"

namespace zentra::app {

namespace {

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget& w, const QString& file) {
    settle(100);
    return w.grab().save(file);
}

using Shower =
    std::function<bool(TfMain&, const std::string& arg, const QString& file, int w, int h)>;

// The news folder selected: the first news page in the main window, or the page a click on
// the link after "news:" shows ("news:?pagenav=2").
bool showNews(TfMain& main, const std::string& link, const QString& file, int, int) {
    main.ShowNewsFolder();
    if (!link.empty()) {
        auto* viewer = main.findChild<QTextBrowser*>("NewsViewer");
        if (!viewer) return false;
        settle(50);
        emit viewer->anchorClicked(QUrl(QString::fromStdString(link)));
    }
    return save(main, file);
}

// The search window after a search by name, over the main window listing the results.
bool showSearch(TfMain& main, const std::string& arg, const QString& file, int, int) {
    main.aFindAllProductsExecute();
    auto* w = main.findChild<catalogue::TfFindProducts*>("fFindProducts");
    if (!w) return false;
    w->showMessage = [](const std::string& text) {
        std::fprintf(stderr, "Zentra: %s\n", text.c_str());
    };
    w->eName->setText(QString::fromStdString(arg.empty() ? std::string("дрель") : arg));
    w->cbPrice->setCurrentIndex(2);
    w->ePrice->setText(QStringLiteral("5000"));
    w->aFindExecute();
    return save(*w, file);
}

bool showAbout(TfMain& main, const std::string&, const QString& file, int, int) {
    catalogue::TfAbout box(main.database(), main.folders(), &main, [](const std::string&) {});
    box.show();
    return save(box, file);
}

bool showMap(TfMain& main, const std::string&, const QString& file, int, int) {
    const catalogue::news::AboutTexts a =
        catalogue::news::readAboutTexts(main.database(), main.folders());
    if (!a.mapFile) {
        std::fprintf(stderr, "Zentra: карта не задана (настройка 22)\n");
        return false;
    }
    catalogue::TfMap map(QString::fromStdString(a.mapFile->string()), &main);
    map.show();
    return save(map, file);
}

// Name before ":" -> the window; the rest of the text is its argument.
const std::pair<const char*, Shower> kShows[] = {
    {"news", showNews},
    {"search", showSearch},
    {"about", showAbout},
    {"map", showMap},
};

}  // namespace

bool screenshotShow(TfMain& main, const std::string& what, const QString& file, int width,
                    int height) {
    const size_t colon = what.find(':');
    const std::string name = what.substr(0, colon);
    const std::string arg = colon == std::string::npos ? std::string() : what.substr(colon + 1);
    for (const auto& [prefix, show] : kShows) {
        if (name != prefix) continue;
        try {
            return show(main, arg, file, width, height);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Zentra: %s\n", e.what());
            return false;
        }
    }
    std::fprintf(stderr, "Zentra: неизвестное окно для --show: %s\n", what.c_str());
    return false;
}

}  // namespace zentra::app
