#include "screenshot_show.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>

#include "analog_window.h"
#include "main_window.h"
#include "picture_window.h"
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

bool save(QWidget& w, const std::filesystem::path& out) {
    settle(50);
    if (w.grab().save(QString::fromStdString(out.string()))) return true;
    std::fprintf(stderr, "Zentra: снимок не записан: %s\n", out.string().c_str());
    return false;
}

}  // namespace

int saveShownWindow(TfMain& main, const std::string& what, const std::filesystem::path& out,
                    int width, int height) {
    const size_t colon = what.find(':');
    const std::string kind = what.substr(0, colon);
    const auto id = colon == std::string::npos
                        ? std::nullopt
                        : text::parseMachineInteger(std::string_view(what).substr(colon + 1));
    if ((kind != "product" && kind != "picture" && kind != "analogues") || !id) {
        std::fprintf(stderr, "Zentra: --show ожидает product:FID, picture:FID или analogues:FID\n");
        return 2;
    }
    settle(50);
    if (width > 0 && height > 0) {
        main.showNormal();
        main.resize(width, height);
    }
    if (!main.selectProduct(*id)) {
        std::fprintf(stderr, "Zentra: товар %lld не показан в списке своей группы\n", *id);
        return 1;
    }
    settle(300);
    int rc = 0;
    if (kind == "product") {
        rc = save(main, out) ? 0 : 1;
    } else if (kind == "picture") {
        auto w = main.makePictureWindow();
        if (!w) {
            std::fprintf(stderr, "Zentra: у товара %lld нет изображения\n", *id);
            rc = 1;
        } else {
            w->show();
            rc = save(*w, out) ? 0 : 1;
        }
    } else {
        auto w = main.makeAnalogWindow();
        if (!w) {
            std::fprintf(stderr, "Zentra: у товара %lld нет аналогов\n", *id);
            rc = 1;
        } else {
            w->show();
            rc = save(*w, out) ? 0 : 1;
        }
    }
    main.closeWithoutQuestion();
    return rc;
}

}  // namespace zentra::app
