// The start of Zentra: one instance per program folder, the error reporter, the main window
// (which opens the database), the structure version check, the splash window, a waiting
// program installer, then the message loop.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app_services.h"

class QObject;

namespace zentra::db {
class Database;
}
namespace zentra::gridlib {
class ErrorApplication;
class ErrorUi;
class ErrorReporter;
}  // namespace zentra::gridlib

namespace zentra::app {

class UserInterface;
class TfMain;
class TfSplash;

inline constexpr const char* kApplicationTitle = "\"Система заказа товара\" ";
inline constexpr const char* kSecondInstanceText =
    "Программа \"Система заказа товара\" уже загружена!";
inline constexpr const char* kWrongVersionText =
    "Ваше рабочее место не соответствует версии базы данных.\r"
    "Обратитесь к разработчику для получения корректной версии программы!\r"
    "Программа будет закрыта.";

// The lock file of the program folder could not be made: the text names the file and the reason.
std::string lockFailedText(const std::string& lockFile, const std::string& reason);

struct StartupOptions {
    std::filesystem::path home;           // --home; empty: ZENTRA_HOME or the executable's folder
    UserInterface* ui = nullptr;          // questions, messages, waits
    gridlib::ErrorUi* errorUi = nullptr;  // the reporter's dialogs
    InstallerLauncher launcher;           // starts a waiting installer
    bool enterLoop = true;                // false: stop after showing the main window (tests)
    std::filesystem::path screenshot;     // --screenshot: save the main window there and end
    std::string select;                   // --select: node path shown in the screenshot
    int width = 0, height = 0;            // --size WxH of the screenshot's window
    bool demo = false;                    // --demo: a new per-user folder gets the demo catalogue
    std::string show;                     // --show NAME[:ARG]: picture that window instead
};

enum class StartupOutcome {
    FolderFailed,  // the per-user program folder could not be made
    SecondInstance,
    LockFailed,
    OpenFailed,
    WrongVersion,
    InstallerStarted,
    Running,  // the main window is shown (and the loop ran, when asked)
};

class ZentraProgram {
  public:
    explicit ZentraProgram(StartupOptions options);
    ~ZentraProgram();

    // Runs the start-up steps and, when asked, the message loop; returns the exit code.
    int run(gridlib::ErrorApplication& app);

    StartupOutcome outcome() const { return outcome_; }
    TfMain* mainWindow() const { return main_.get(); }
    const ProgramFolders& folders() const { return folders_; }
    db::Database& database() { return *db_; }
    // True once SIGINT or SIGTERM has ended (or is ending) the program.
    bool endedBySignal() const { return endedBySignal_; }

  private:
    // Ends the program as closing its window does, without the closing question.
    void endOnSignal();
    // Makes the per-user program folder on the first start; false when the program must end.
    bool prepareFolder();
    // A notice for the user: always on standard error, in a box unless this is a screenshot run.
    void notice(const std::string& caption, const std::string& text);
    bool saveScreenshot();

    StartupOptions options_;
    ProgramFolders folders_;
    std::unique_ptr<db::Database> db_;
    std::unique_ptr<TfMain> main_;
    std::shared_ptr<gridlib::ErrorReporter> reporter_;
    StartupOutcome outcome_ = StartupOutcome::OpenFailed;
    struct Lock;
    std::unique_ptr<Lock> lock_;
    std::unique_ptr<QObject> signalContext_;  // drops a pending signal request with the program
    bool endedBySignal_ = false;
};

}  // namespace zentra::app
