#include "startup.h"

#include "screenshot_show.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "database.h"
#include "engine_signals.h"
#include "error_application.h"
#include "error_report.h"
#include "main_window.h"
#include "os/single_instance.h"
#include "qt_ui.h"
#include "settings.h"
#include "settings_table.h"
#include "splash_window.h"

namespace zentra::app {

std::string lockFailedText(const std::string& lockFile, const std::string& reason) {
    return "Не удалось создать файл блокировки \"" + lockFile + "\": " + reason +
           ".\rПроверьте права на папку программы. Программа будет закрыта.";
}

struct ZentraProgram::Lock {
    os::SingleInstanceLock lock;
};

ZentraProgram::ZentraProgram(StartupOptions options)
    : options_(std::move(options)),
      folders_(resolveFolders(options_.home)),
      db_(std::make_unique<db::Database>()),
      lock_(std::make_unique<Lock>()),
      signalContext_(std::make_unique<QObject>()) {}

ZentraProgram::~ZentraProgram() {
    db::onEngineSignal(nullptr);
    main_.reset();  // the window's statements go before the connection
    db_.reset();
}

void ZentraProgram::endOnSignal() {
    endedBySignal_ = true;
    if (main_) main_->closeWithoutQuestion();
    // Leaves every running loop, a modal dialog's included; start-up checks the flag itself.
    QCoreApplication::exit(0);
}

bool ZentraProgram::saveScreenshot() {
    auto settle = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    settle(50);
    // The stored layout was applied while showing; the asked size wins over its bounds.
    if (options_.width > 0 && options_.height > 0) {
        main_->showNormal();
        main_->resize(options_.width, options_.height);
        settle(20);
    }
    if (!options_.show.empty()) {
        const bool shown = screenshotShow(*main_, options_.show,
                                          QString::fromStdString(options_.screenshot.string()),
                                          options_.width, options_.height);
        main_->closeWithoutQuestion();
        return shown;
    }
    if (!main_->selectPath(QString::fromStdString(options_.select))) {
        std::fprintf(stderr, "Zentra: группа \"%s\" не найдена в дереве\n",
                     options_.select.c_str());
        return false;
    }
    // The product details load 100 ms after the list comes to rest.
    settle(300);
    const bool saved = main_->grab().save(QString::fromStdString(options_.screenshot.string()));
    main_->closeWithoutQuestion();
    return saved;
}

int ZentraProgram::run(gridlib::ErrorApplication& app) {
    UserInterface& ui = *options_.ui;
    // 1-2. One instance per program folder.
    const auto lockFile = folders_.home / "ZentraCat.lock";
    std::string lockError;
    switch (lock_->lock.acquire(lockFile, &lockError)) {
        case os::LockResult::Acquired:
            break;
        case os::LockResult::HeldElsewhere:
            outcome_ = StartupOutcome::SecondInstance;
            ui.message("Ошибка", kSecondInstanceText);
            return 1;
        case os::LockResult::Failed:
            // Without the lock nothing tells this copy from a second one: starting anyway would
            // let two copies write one catalogue.
            outcome_ = StartupOutcome::LockFailed;
            ui.message("Ошибка", lockFailedText(lockFile.string(), lockError));
            return 1;
    }
    // 3. Every unhandled error from now on goes to the reporter.
    reporter_ =
        std::make_shared<gridlib::ErrorReporter>(folders_.home / "error_log.xml", options_.errorUi);
    app.installErrorHandler(reporter_);
    // 4. The title until the catalogue name replaces it. It is the main window's caption, not
    // Qt's application display name, which Qt would append to every caption of the program.
    const QString title = QString::fromUtf8(kApplicationTitle);

    // 5. The main window; creating it opens the database.
    try {
        main_ = std::make_unique<TfMain>(*db_, folders_, ui);
        main_->setWindowTitle(title);
    } catch (const std::exception& e) {
        outcome_ = StartupOutcome::OpenFailed;
        reporter_->report(e, {}, "TfMain", {});
        return 1;
    }
    // Ctrl+C and SIGTERM end the program as closing it does (without the question), instead of
    // reaching the engine, which would close the connection under the program (main() keeps
    // them away from every other thread).
    db::onEngineSignal([context = signalContext_.get(), this] {
        QMetaObject::invokeMethod(
            context, [this] { endOnSignal(); }, Qt::QueuedConnection);
    });

    // 6. The structure version must be the one this program knows.
    std::string version;
    try {
        version = readConst(*db_, catalogue::setting::kStructureVersion, false);
    } catch (const std::exception& e) {
        reporter_->report(e, {}, "TfMain", {});
    }
    if (version != catalogue::kStructureVersion) {
        outcome_ = StartupOutcome::WrongVersion;
        ui.message("Внимание", kWrongVersionText);
        main_.reset();
        return 1;
    }

    // 7. The splash window.
    std::unique_ptr<TfSplash> splash;
    try {
        splash = std::make_unique<TfSplash>(*db_, folders_, [&](const std::string& text) {
            reporter_->report(std::runtime_error(text), {}, "TfSplash", {});
        });
    } catch (const std::exception& e) {
        reporter_->report(e, {}, "TfSplash", {});
    }
    // A screenshot run shows the window as it comes up, without the splash pauses.
    const bool screenshotRun = !options_.screenshot.empty();
    if (!screenshotRun) ui.wait(1000);
    if (endedBySignal_) {
        main_.reset();
        return 0;
    }

    // 8. A waiting installer of the next version takes over.
    const auto programFile = executableFolder() / "Zentra";
    if (checkAppUpdate(folders_, programVersion(), programFile, options_.launcher)) {
        outcome_ = StartupOutcome::InstallerStarted;
        main_.reset();
        return 0;
    }

    // 9. Splash, a last wait, then the main window and the loop.
    if (splash) {
        splash->show();
        QApplication::processEvents();
    }
    if (!screenshotRun) ui.wait(2000);
    if (splash) main_->setSplash(splash.release());
    if (screenshotRun && options_.width > 0 && options_.height > 0)
        main_->resize(options_.width, options_.height);
    main_->show();
    outcome_ = StartupOutcome::Running;
    if (!options_.screenshot.empty()) return saveScreenshot() ? 0 : 1;
    if (!options_.enterLoop || endedBySignal_) return 0;
    return app.exec();
}

}  // namespace zentra::app
