// zentra-help: the program's help window on its own, as F1 opens it in Zentra.
//   zentra-help [--home DIR] [--file NAME] [--page PAGE] [--screenshot OUT.png]
// The help is DIR/NAME (default: the executable's folder and "Help\Help.chm"); without a
// compiled file the folder of pages beside it. Exit 1 when there is no help or no such page.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "chm_help.h"
#include "help_window.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QWidget owner;
    zentra::help::TChmHelp help(&owner);
    QString page = help.DefaultPage, screenshot;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--home") && hasValue) {
            help.programFolder = argv[++i];
        } else if (!std::strcmp(argv[i], "--file") && hasValue) {
            help.FileName = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--page") && hasValue) {
            page = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--screenshot") && hasValue) {
            screenshot = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: zentra-help [--home DIR] [--file NAME] [--page PAGE] "
                         "[--screenshot OUT.png]\n");
            return 2;
        }
    }
    if (!help.ShowHelp(page)) {
        std::fprintf(stderr, "zentra-help: no help page %s in %s\n", page.toLocal8Bit().constData(),
                     help.helpFile().string().c_str());
        return 1;
    }
    if (screenshot.isEmpty()) {
        QObject::connect(help.window(), &QObject::destroyed, &app, &QApplication::quit);
        help.window()->setAttribute(Qt::WA_DeleteOnClose);
        return app.exec();
    }
    // Let the page lay out and its pictures load before the picture is taken.
    QTimer::singleShot(200, [&] {
        const bool ok = help.window()->grab().save(screenshot);
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}
