// Zentra: the catalogue and ordering client.
//   Zentra [--home DIR]     DIR (or $ZENTRA_HOME) is the program folder; default: the
//                           folder of the executable.
//   Zentra --install PKG    also opens the update wizard on PKG once the main window is up.
#include <QProcess>
#include <QTimer>
#include <iostream>

#include "error_application.h"
#include "error_window.h"
#include "load_update_window.h"
#include "main_window.h"
#include "qt_ui.h"
#include "startup.h"

int main(int argc, char** argv) {
    using namespace zentra;
    gridlib::ErrorApplication app(argc, argv);
    app::StartupOptions options;
    QString installPackage;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--home" && i + 1 < args.size()) {
            options.home = args[++i].toStdString();
        } else if (args[i] == "--install" && i + 1 < args.size()) {
            installPackage = args[++i];
        } else {
            std::cerr << "usage: Zentra [--home DIR] [--install PKG.zip]\n";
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
        return QProcess::startDetached(QString::fromStdString(file.string()), list);
    };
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
