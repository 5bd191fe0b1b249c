// Start-up of the program on real program folders with a copied demo database; questions,
// messages and waits are answered by a recorder, so nothing blocks.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <fstream>
#include <functional>

#include "crypt.h"
#include "database.h"
#include "error_application.h"
#include "error_report.h"
#include "error_window.h"
#include "ini_file.h"
#include "main_window.h"
#include "qt_ui.h"
#include "settings.h"
#include "setup_dialog.h"
#include "startup.h"
#include "statement.h"
#include "support/test_support.h"
#include "text/cp1251.h"

using namespace zentra;
using namespace zentra::app;
namespace fs = std::filesystem;

namespace {

// Points at the one ErrorApplication made in main before RUN_ALL_TESTS; the tests run the program
// and the event loop through it, so it is null until main sets it.
gridlib::ErrorApplication* theApp = nullptr;

// Stands in for the program's dialogs so nothing blocks: messages and questions are kept in order
// for the asserts, every question gets `answer`, and a wait only adds its milliseconds to
// `waited`.
struct RecordingUi : UserInterface {
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<std::string> questions;
    bool answer = true;
    int waited = 0;
    void message(const std::string& caption, const std::string& text) override {
        messages.push_back({caption, text});
    }
    bool ask(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    void wait(int ms) override { waited += ms; }
};

// Collects error reports instead of showing them; for a window only the header and the last row's
// value are kept, joined by " | ", so a test can search that text for a file name.
struct RecordingErrors : gridlib::ErrorUi {
    std::vector<std::string> plain, windows;
    void showPlain(const std::string& t) override { plain.push_back(t); }
    void showWindow(const std::string& h, const std::vector<gridlib::ErrorWindowRow>& rows) override {
        windows.push_back(h + " | " + rows.back().value);
    }
};

// Each test gets its own temporary home holding a fresh copy of the demo database, so settings,
// lock files and logs never carry over between tests.
class Startup : public ::testing::Test {
protected:
    void SetUp() override { zentra::testing::copyTemplateDatabase("demo", home); }
    // `loop` decides whether run() enters the message loop, and only the first test asks for it.
    // The launcher records the started file's name and reports success, so no installer process is
    // ever started.
    StartupOptions options(bool loop = false) {
        StartupOptions o;
        o.home = home.path();
        o.ui = &ui;
        o.errorUi = &errors;
        o.enterLoop = loop;
        o.launcher = [this](const fs::path& f, const std::vector<std::string>&) {
            launched = f.filename().string();
            return true;
        };
        return o;
    }
    // Writes a constant into the copied database over a separate connection and commits it; the
    // connection ends with the function, before any program run opens the file.
    void setConst(int id, const std::string& value) {
        db::Database d;
        db::ConnectParams p;
        p.database = (home.path() / "Zentra.fdb").string();
        d.open(p);
        writeConst(d, id, value, false);
        d.defaultTransaction().commit();
    }
    zentra::testing::TempDir home;
    RecordingUi ui;
    RecordingErrors errors;
    // Filename of the file passed to the last launcher call; stays empty if nothing was launched.
    std::string launched;
};

}  // namespace

TEST_F(Startup, ReachesTheMessageLoopAndAsksBeforeClosing) {
    ZentraProgram program(options(true));
    bool loopReached = false;
    // The start-up lets events through before the loop; act only once the main window is up,
    // and never let a failure leave the loop running.
    std::function<void()> onLoop = [&] {
        // The start-up processes events itself before the loop begins, so the timer can fire
        // early; it re-arms every 10 ms until the main window is visible.
        if (!program.mainWindow() || !program.mainWindow()->isVisible()) {
            QTimer::singleShot(10, onLoop);
            return;
        }
        loopReached = true;
        ASSERT_NE(program.mainWindow(), nullptr);
        EXPECT_TRUE(program.mainWindow()->isVisible());
        // The first close is answered "no" and the window stays; the second is answered "yes" and
        // closes the last window, which ends the loop because main set quit-on-last-window-closed.
        ui.answer = false;
        program.mainWindow()->close();  // "no": stays open
        EXPECT_TRUE(program.mainWindow()->isVisible());
        ui.answer = true;
        program.mainWindow()->close();
    };
    QTimer::singleShot(0, onLoop);
    QTimer safety;
    safety.setSingleShot(true);
    // If the window never appears, the loop ends with 3 after 20 s, so run() returns 3 and the
    // assert below fails instead of the test hanging.
    QObject::connect(&safety, &QTimer::timeout, [] { QApplication::exit(3); });
    safety.start(20000);
    EXPECT_EQ(program.run(*theApp), 0);
    EXPECT_TRUE(loopReached);
    EXPECT_EQ(program.outcome(), StartupOutcome::Running);
    // One question for each of the two close attempts, both with the same text.
    EXPECT_EQ(ui.questions, (std::vector<std::string>(2, "Вы действительно хотите закрыть программу?")));
    // Sum of every wait the start-up asked the recorder for; the wrong-version test expects 0 when
    // no splash is shown.
    EXPECT_EQ(ui.waited, 3000);
    // Once shown, the caption is the catalogue's name (setting 11); Qt's display name stays
    // unset, since Qt would append it to the caption of every window and message box.
    EXPECT_EQ(program.mainWindow()->windowTitle(),
              QString::fromStdString(readSetting(program.database(), 11)));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_TRUE(ui.messages.empty());
    // The streamed front() is only evaluated when the expectation fails, that is when the list is
    // non-empty.
    EXPECT_TRUE(errors.windows.empty()) << errors.windows.front();
}

TEST_F(Startup, SecondInstanceOnTheSameFolderEnds) {
    // `first` stays alive until the end of the test, so its lock on the home folder is still held
    // when `second` starts.
    ZentraProgram first(options());
    ASSERT_EQ(first.run(*theApp), 0);
    ZentraProgram second(options());
    EXPECT_EQ(second.run(*theApp), 1);
    EXPECT_EQ(second.outcome(), StartupOutcome::SecondInstance);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].first, "Ошибка");
    EXPECT_EQ(ui.messages[0].second, "Программа \"Система заказа товара\" уже загружена!");
    EXPECT_EQ(second.mainWindow(), nullptr);  // the database was never opened
}

TEST_F(Startup, LockFileThatCannotBeMadeEndsWithAMessage) {
    // A folder in the lock file's place: open() fails whoever runs the test.
    fs::create_directories(home.path() / "ZentraCat.lock");
    ZentraProgram program(options());
    EXPECT_EQ(program.run(*theApp), 1);
    EXPECT_EQ(program.outcome(), StartupOutcome::LockFailed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].first, "Ошибка");
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // system's error text after the colon free.
    EXPECT_EQ(ui.messages[0].second.rfind("Не удалось создать файл блокировки \"" +
                                              (home.path() / "ZentraCat.lock").string() + "\": ",
                                          0),
              0u)
        << ui.messages[0].second;
    EXPECT_EQ(program.mainWindow(), nullptr);
}

TEST_F(Startup, WrongStructureVersionEndsAndTouchesNothing) {
    // Constant 7 gets a version the program does not accept, which must stop start-up before
    // anything is written.
    setConst(7, "2.0");
    // File size and TCONST row count are taken beforehand and compared at the end as evidence that
    // the database was left untouched.
    const auto sizeBefore = fs::file_size(home.path() / "Zentra.fdb");
    long long rowsBefore;
    {
        db::Database d;
        // The braced argument fills the connection parameters with just the database path.
        d.open({(home.path() / "Zentra.fdb").string()});
        rowsBefore = db::Statement(d, "SELECT COUNT(*) FROM TCONST").executeScalar().toInt();
    }
    ZentraProgram program(options());
    EXPECT_EQ(program.run(*theApp), 1);
    EXPECT_EQ(program.outcome(), StartupOutcome::WrongVersion);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].first, "Внимание");
    // The program's message separates its lines with a bare "\r".
    EXPECT_EQ(ui.messages[0].second,
              "Ваше рабочее место не соответствует версии базы данных.\rОбратитесь к разработчику "
              "для получения корректной версии программы!\rПрограмма будет закрыта.");
    EXPECT_EQ(ui.waited, 0);  // no splash
    db::Database d;
    d.open({(home.path() / "Zentra.fdb").string()});
    EXPECT_EQ(db::Statement(d, "SELECT COUNT(*) FROM TCONST").executeScalar().toInt(), rowsBefore);
    EXPECT_EQ(fs::file_size(home.path() / "Zentra.fdb"), sizeBefore);
}

TEST_F(Startup, MissingDatabaseIsReportedAndTheLoopNotReached) {
    // Without the database file the failure goes to the error window, and the reporter also writes
    // error_log.xml into the home folder.
    fs::remove(home.path() / "Zentra.fdb");
    ZentraProgram program(options());
    EXPECT_EQ(program.run(*theApp), 1);
    EXPECT_EQ(program.outcome(), StartupOutcome::OpenFailed);
    ASSERT_EQ(errors.windows.size(), 1u);
    EXPECT_TRUE(fs::exists(home.path() / "error_log.xml"));
}

TEST_F(Startup, WaitingInstallerTakesOver) {
    fs::create_directories(home.path() / "AppUpdates");
    // A file named after the version following the running one, in AppUpdates, counts as a waiting
    // installer; its contents do not matter.
    std::ofstream(home.path() / "AppUpdates" / ("zt-upd-" + nextVersion(programVersion()) + ".exe")) << "x";
    ZentraProgram program(options());
    EXPECT_EQ(program.run(*theApp), 0);
    EXPECT_EQ(program.outcome(), StartupOutcome::InstallerStarted);
    EXPECT_EQ(launched, "zt-upd-" + nextVersion(programVersion()) + ".exe");
    EXPECT_EQ(program.mainWindow(), nullptr);
}

TEST_F(Startup, UnloadableSplashPictureIsReportedAndTheBuiltInOneUsed) {
    {
        db::Database d;
        d.open({(home.path() / "Zentra.fdb").string()});
        // Constant 12 names a splash picture that does not exist in the home folder; the block
        // closes the connection before the program opens the file.
        writeConst(d, 12, "missing.png", true);
    }
    ZentraProgram program(options());
    EXPECT_EQ(program.run(*theApp), 0);
    EXPECT_EQ(program.outcome(), StartupOutcome::Running);
    ASSERT_EQ(errors.windows.size(), 1u);
    EXPECT_NE(errors.windows[0].find("missing.png"), std::string::npos);
}

TEST_F(Startup, SettingsDialogWritesIniAndSettingOnOkOnly) {
    ZentraProgram program(options());
    ASSERT_EQ(program.run(*theApp), 0);
    {
        TfSetup dialog(program.database(), program.folders());
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("cbCheckInternet")->isChecked());  // default "да"
        dialog.findChild<QCheckBox*>("cbUseProxy")->setChecked(true);
        dialog.findChild<QLineEdit*>("eProxyHost")->setText("прокси.пример");
        dialog.findChild<QLineEdit*>("eProxyPort")->setText("3128");
        dialog.findChild<QCheckBox*>("cbCheckInternet")->setChecked(false);
        dialog.findChild<QLineEdit*>("eMailPassword")->setText("пароль");
        dialog.reject();  // closing without OK writes nothing
    }
    // No ini exists after a rejected dialog, since the copied home starts without one.
    EXPECT_FALSE(fs::exists(program.folders().ini()));
    {
        TfSetup dialog(program.database(), program.folders());
        dialog.findChild<QCheckBox*>("cbUseProxy")->setChecked(true);
        dialog.findChild<QLineEdit*>("eProxyHost")->setText("прокси.пример");
        dialog.findChild<QCheckBox*>("cbCheckInternet")->setChecked(false);
        dialog.findChild<QLineEdit*>("eMailPassword")->setText("пароль");
        dialog.aOkExecute();
    }
    const auto ini = program.folders().ini();
    EXPECT_EQ(readIni(ini, "Прокси-сервер", "Использовать прокси-сервер"), "да");
    EXPECT_EQ(readIni(ini, "Прокси-сервер", "Host"), "прокси.пример");
    const std::string stored = readIni(ini, "Отправка почты", "Пароль");
    // The password is not stored as typed; decoding with the workstation key gives windows-1251
    // bytes, which are converted to UTF-8 to compare with what was typed.
    EXPECT_NE(stored, "пароль");
    EXPECT_EQ(text::cp1251ToUtf8(cryptText(stored, CryptKey::Workstation, false)), "пароль");
    // Setting 8 follows the unchecked "check internet" box, while the proxy choices go to the ini
    // file.
    EXPECT_EQ(readConst(program.database(), 8, false), "нет");
    TfSetup again(program.database(), program.folders());
    EXPECT_EQ(again.findChild<QLineEdit*>("eMailPassword")->text(), QString::fromUtf8("пароль"));
    EXPECT_FALSE(again.findChild<QCheckBox*>("cbCheckInternet")->isChecked());
    // A character windows-1251 cannot hold is the user's mistake, named in Russian, and nothing
    // is written.
    {
        TfSetup dialog(program.database(), program.folders());
        dialog.findChild<QLineEdit*>("eMailHost")->setText(QString::fromUtf8("smtp☃.example.ru"));
        dialog.findChild<QCheckBox*>("cbCheckInternet")->setChecked(true);
        try {
            dialog.aOkExecute();
            ADD_FAILURE() << "no error";
        } catch (const gridlib::EUserException& e) {
            EXPECT_NE(std::string(e.what()).find("SMTP сервер"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("U+2603 \"☃\""), std::string::npos) << e.what();
        }
        // The ini exists from the earlier OK, yet the failed save leaves its SMTP server key empty
        // and setting 8 still "нет".
        EXPECT_EQ(readIni(ini, "Отправка почты", "SMTP сервер"), "");
        EXPECT_EQ(readConst(program.database(), 8, false), "нет");
    }
    // A damaged password shows as empty instead of failing the dialog.
    writeIni(ini, "Отправка почты", "Пароль", "not base64!");
    TfSetup damaged(program.database(), program.folders());
    EXPECT_TRUE(damaged.findChild<QLineEdit*>("eMailPassword")->text().isEmpty());
}

TEST(ErrorWindow, MultiLineRowsGrowToTheirWrappedText) {
    std::string longLine;
    for (int i = 0; i < 40; ++i)
        longLine += "соединение ";
    const std::vector<gridlib::ErrorWindowRow> rows = {
        {"Дата ошибки", "13.12.2026 10:00:00", 0, false},
        {"Класс", "TfMain", 1, false},
        {"Текст ошибки", longLine + "\r\nSQL код: -902", 2, true}};
    // Only the third row has its last field true, and only that row is expected to grow beyond the
    // fixed height.
    gridlib::TfError window("Невозможно соединениться с сервером Базы данных.", rows);
    window.show();
    QApplication::processEvents();
    auto* list = window.findChild<QTreeWidget*>("rows");
    ASSERT_NE(list, nullptr);
    const QFontMetrics fm(list->font());
    // At this width the long line wraps, and the SQL code is a line of its own.
    ASSERT_GT(fm.horizontalAdvance(QString::fromStdString(longLine)), 2 * list->columnWidth(1));
    EXPECT_GE(list->visualItemRect(list->topLevelItem(2)).height(), 3 * fm.lineSpacing());
    // A one-line row keeps a fixed height of 20 pixels.
    EXPECT_EQ(list->visualItemRect(list->topLevelItem(0)).height(), 20);
    // Narrower: more lines, taller row.
    const int before = list->visualItemRect(list->topLevelItem(2)).height();
    // Halving the width narrows the value column, so the long text wraps into more lines.
    window.resize(window.width() / 2, window.height());
    QApplication::processEvents();
    EXPECT_GT(list->visualItemRect(list->topLevelItem(2)).height(), before);
}

TEST(ErrorApplicationHook, ExceptionsInEventHandlersReachTheReporter) {
    struct Recorder : gridlib::ErrorUi {
        std::vector<std::string> plain;
        void showPlain(const std::string& t) override { plain.push_back(t); }
        void showWindow(const std::string&, const std::vector<gridlib::ErrorWindowRow>&) override {}
    } rec;
    zentra::testing::TempDir dir;
    // The reporter logs into a temporary folder and shows texts through the local recorder instead
    // of the fixture's.
    theApp->installErrorHandler(std::make_shared<gridlib::ErrorReporter>(dir.file("error_log.xml"), &rec));
    // Thrown inside a timer handler during exec(); a user exception is expected as a plain
    // message, not an error window.
    QTimer::singleShot(0, [] { throw gridlib::EUserException("Неверное количество"); });
    QTimer::singleShot(10, [] { QApplication::quit(); });
    theApp->exec();
    EXPECT_EQ(rec.plain, std::vector<std::string>{"Неверное количество"});
    // Removed again so later tests are not reported through this recorder, which goes out of scope
    // here.
    theApp->installErrorHandler(nullptr);
}

// The real program in its own process: SIGTERM and SIGINT end it cleanly, although the
// embedded database engine catches both signals. One signal arrives during the start-up waits,
// the other once the message loop runs.
TEST_F(Startup, ProgramEndsCleanlyOnTerminationSignals) {
    // The program is built beside the test binary.
    const std::string zentra = (fs::read_symlink("/proc/self/exe").parent_path() / "Zentra").string();
    ASSERT_TRUE(fs::exists(zentra)) << zentra;
    // Descriptor links under /proc hold resolved paths, so the database path is made canonical to
    // compare with them below.
    const std::string db = fs::canonical(home.path() / "Zentra.fdb").string();
    struct Case {
        int signal;
        int delayMs;  // after the database is open
    } cases[] = {{SIGINT, 300}, {SIGTERM, 4500}};
    for (const Case& c : cases) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child runs the program offscreen; _exit(127) ends it if exec fails, without running
        // the test process's copied handlers and destructors.
        if (pid == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(zentra.c_str(), "Zentra", "--home", home.path().c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Wait until the program has the database open (the engine then watches the signals).
        bool open = false;
        // Polls up to 400 times at 50 ms, about 20 s, for the database among the child's open
        // descriptors.
        for (int i = 0; i < 400 && !open; ++i) {
            std::error_code ec;
            for (const auto& fd :
                 fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
                if (fs::read_symlink(fd.path(), ec) == db) open = true;
            }
            if (!open) QThread::msleep(50);
        }
        EXPECT_TRUE(open) << c.signal;
        QThread::msleep(static_cast<unsigned long>(c.delayMs));
        kill(pid, c.signal);
        int status = 0;
        pid_t done = 0;
        // Waits up to 200 times 50 ms, the 10 s named in the failure, without blocking; a child
        // still running then is killed and reaped, and the next case is tried.
        for (int i = 0; i < 200 && done == 0; ++i) {
            done = waitpid(pid, &status, WNOHANG);
            if (done == 0) QThread::msleep(50);
        }
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running 10 s after signal " << c.signal;
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << c.signal << " status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.signal;
        // A clean end must not have gone through the error reporter, which would have written this
        // log.
        EXPECT_FALSE(fs::exists(home.path() / "error_log.xml")) << c.signal;
    }
}

int main(int argc, char** argv) {
    // Without a display the tests (and their discovery at build time) run offscreen.
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags from argv, so the application sees only the
    // remaining arguments.
    gridlib::ErrorApplication app(argc, argv);
    // The message-loop test depends on this: closing the main window ends run().
    app.setQuitOnLastWindowClosed(true);
    theApp = &app;
    return RUN_ALL_TESTS();
}
