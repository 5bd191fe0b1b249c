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
#include "user_folder.h"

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
    // Without --select the first group with subgroups is shown; a new, empty catalogue has
    // none, and its window is pictured as it stands.
    if (!main_->selectPath(QString::fromStdString(options_.select)) && !options_.select.empty()) {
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

void ZentraProgram::notice(const std::string& caption, const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\r') c = ' ';
    std::fprintf(stderr, "Zentra: %s\n", line.c_str());
    if (options_.screenshot.empty()) options_.ui->message(caption, text);
}

bool ZentraProgram::prepareFolder() {
    if (folders_.source != FolderSource::UserData) {
        if (!options_.demo) return true;
        notice("Ошибка", "Ключ --demo создаёт папку программы пользователя; папка \"" +
                             folders_.home.string() +
                             "\" задана явно. Демонстрационную папку делает zentra-mkdb "
                             "--demo-home.");
        return false;
    }
    const UserFolderResult made = prepareUserFolder(folders_, options_.demo);
    switch (made.state) {
        case UserFolderState::Existing:
            if (options_.demo)
                notice("Информация", "Папка программы \"" + folders_.home.string() +
                                         "\" уже есть; её каталог не заменяется "
                                         "демонстрационным.");
            return true;
        case UserFolderState::Created:
            notice("Информация", made.message);
            return true;
        case UserFolderState::NoTemplate:
            // Opening the database reports the missing catalogue with its path.
            std::fprintf(stderr, "Zentra: %s\n", made.message.c_str());
            return true;
        case UserFolderState::Failed:
            break;
    }
    notice("Ошибка", made.message);
    return false;
}

int ZentraProgram::run(gridlib::ErrorApplication& app) {
    UserInterface& ui = *options_.ui;
    // 0. An installed program keeps its data in the user's folder; the folder must exist before
    // its lock does, the rest of it is made under the lock.
    if (folders_.source == FolderSource::UserData) {
        std::error_code ec;
        std::filesystem::create_directories(folders_.home, ec);
    } else if (options_.demo) {
        prepareFolder();  // says why --demo does not apply
        outcome_ = StartupOutcome::FolderFailed;
        return 1;
    }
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
    if (!prepareFolder()) {
        outcome_ = StartupOutcome::FolderFailed;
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

    // 8. A waiting installer of the next version takes over, unless the program came from a
    // package: then the package manager owns the program files, and the installer is only
    // pointed out.
    const auto programFile = executableFolder() / "Zentra";
    if (folders_.packaged) {
        if (const auto installer = findWaitingInstaller(folders_, programVersion()))
            notice("Информация", packagedUpdateText(*installer));
    } else if (checkAppUpdate(folders_, programVersion(), programFile, options_.launcher)) {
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
