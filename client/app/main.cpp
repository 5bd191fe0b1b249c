// Zentra: the catalogue and ordering client.
//   Zentra [--home DIR | --demo] [--screenshot OUT.png [--select GROUP/SUBGROUP] [--size WxH]
//          [--show WINDOW]] [--install PKG.zip]
//     DIR (or $ZENTRA_HOME) is the program folder; default: the folder of the executable, or
//     for an installed (or read-only) program $XDG_DATA_HOME/zentra, made from the package's
//     empty catalogue on the first start (--demo: from its demo catalogue).
//     --screenshot saves the main window as it first shows and ends (offscreen without a display),
//     with the named node (default: the first top-level group with subgroups) selected.
//     --show pictures that window or dialog instead, filled as a user would see it:
//     product:FID|picture:FID|analogues:FID|news[:LINK]|search[:NAME]|about|map
//     (screenshot_show.h).
//     --install also opens the update wizard on PKG once the main window is up.
#include <QProcess>
#include <QTimer>
#include <cstdlib>
#include <iostream>

#include "engine_signals.h"
#include "error_application.h"
#include "error_window.h"
#include "load_update_window.h"
#include "main_window.h"
#include "qt_ui.h"
#include "screenshot_show.h"
#include "startup.h"

int main(int argc, char** argv) {
    using namespace zentra;
    // Before any thread exists: SIGINT and SIGTERM must reach only the program's own waiting
    // thread, never one of the database engine's (see engine_signals.h).
    db::blockTerminationSignals();
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--screenshot" && !std::getenv("DISPLAY") &&
            !std::getenv("QT_QPA_PLATFORM")) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
    }
    gridlib::ErrorApplication app(argc, argv);
    app::StartupOptions options;
    QString installPackage;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--home" && i + 1 < args.size()) {
            options.home = args[++i].toStdString();
        } else if (args[i] == "--screenshot" && i + 1 < args.size()) {
            options.screenshot = args[++i].toStdString();
        } else if (args[i] == "--show" && i + 1 < args.size()) {
            options.show = args[++i].toStdString();
        } else if (args[i] == "--select" && i + 1 < args.size()) {
            options.select = args[++i].toStdString();
        } else if (args[i] == "--size" && i + 1 < args.size()) {
            const QStringList wh = args[++i].split('x');
            if (wh.size() != 2 || wh[0].toInt() <= 0 || wh[1].toInt() <= 0) {
                std::cerr << "Zentra: --size expects WIDTHxHEIGHT\n";
                return 2;
            }
            options.width = wh[0].toInt();
            options.height = wh[1].toInt();
        } else if (args[i] == "--demo") {
            options.demo = true;
        } else if (args[i] == "--install" && i + 1 < args.size()) {
            installPackage = args[++i];
        } else {
            std::cerr
                << "usage: Zentra [--home DIR | --demo] [--screenshot OUT.png [--select PATH] "
                   "[--size WxH] [--show WHAT]] [--install PKG.zip]\n";
            return 2;
        }
    }
    app::QtUserInterface ui;
    gridlib::QtErrorUi errorUi;
    options.ui = &ui;
    options.errorUi = &errorUi;
    options.launcher = [](const std::filesystem::path& file, const std::vector<std::string>& a) {
        QStringList list;
        for (const auto& s : a)
            list << QString::fromStdString(s);
        const db::UnblockedSignals forTheChild;  // the installer must answer SIGTERM as usual
        return QProcess::startDetached(QString::fromStdString(file.string()), list);
    };
    if (!options.show.empty() && options.screenshot.empty()) {
        std::cerr << "Zentra: --show needs --screenshot OUT.png\n";
        return 2;
    }
    try {
        app::ZentraProgram program(options);
        // The wizard opens once the main window is shown (the loop may start earlier, for
        // the splash window).
        QTimer installTimer;
        if (!installPackage.isEmpty()) {
            QObject::connect(&installTimer, &QTimer::timeout, [&] {
                app::TfMain* main = program.mainWindow();
                if (!main || !main->isVisible()) return;
                installTimer.stop();
                updates::InstallLocalPackage(program.database(), program.folders(), installPackage,
                                             updates::fileDialogChooser(), main);
            });
            installTimer.start(100);
        }
        return program.run(app);
    } catch (...) {
        gridlib::reportCurrentException("main");
        return 1;
    }
}
