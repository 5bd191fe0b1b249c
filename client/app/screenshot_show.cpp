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
#include <string_view>
#include <utility>

#include "about_texts.h"
#include "analog_window.h"
#include "about_window.h"
#include "main_window.h"
#include "picture_window.h"
#include "search_window.h"
#include "text/format_settings.h"

namespace zentra::app {

namespace {

// Lets the window lay out and the product details (100 ms after the list rests) load.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget& w, const QString& file) {
    settle(100);
    if (w.grab().save(file)) return true;
    std::fprintf(stderr, "Zentra: снимок не записан: %s\n", file.toLocal8Bit().constData());
    return false;
}

// The product made current in its group's list, its details loaded; false when it is not
// listed there.
bool selectForShow(TfMain& main, const std::string& arg, long long& id) {
    const auto parsed = text::parseMachineInteger(std::string_view(arg));
    if (!parsed) {
        std::fprintf(stderr, "Zentra: --show ожидает product:FID, picture:FID или analogues:FID\n");
        return false;
    }
    id = *parsed;
    if (!main.selectProduct(id)) {
        std::fprintf(stderr, "Zentra: товар %lld не показан в списке своей группы\n", id);
        return false;
    }
    settle(300);
    return true;
}

// The main window with the product current: picture, description and attribute panels.
bool showProduct(TfMain& main, const std::string& arg, const QString& file, int, int) {
    long long id = 0;
    return selectForShow(main, arg, id) && save(main, file);
}

// The full-size picture window of the product.
bool showPicture(TfMain& main, const std::string& arg, const QString& file, int, int) {
    long long id = 0;
    if (!selectForShow(main, arg, id)) return false;
    auto w = main.makePictureWindow();
    if (!w) {
        std::fprintf(stderr, "Zentra: у товара %lld нет изображения\n", id);
        return false;
    }
    w->show();
    return save(*w, file);
}

// The analogue window of the product.
bool showAnalogues(TfMain& main, const std::string& arg, const QString& file, int, int) {
    long long id = 0;
    if (!selectForShow(main, arg, id)) return false;
    auto w = main.makeAnalogWindow();
    if (!w) {
        std::fprintf(stderr, "Zentra: у товара %lld нет аналогов\n", id);
        return false;
    }
    w->show();
    return save(*w, file);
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
    {"product", showProduct},
    {"picture", showPicture},
    {"analogues", showAnalogues},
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
