// The installing page offscreen: a local package through the chooser, the log and result
// boxes, the close rule, a failed package, and the event loop kept running while it installs.
#include "load_update_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include "install_fixture.h"
#include "main_window.h"
#include "qt_ui.h"

using namespace zentra;
using namespace zentra::updates;
using namespace zentra::updates::testing;

namespace {

// Builds an update.xml with one group and `products` products, each priced "1,5"; with 3000
// products the install runs long enough for the tick count in
// InstallsAtFirstPaintAndShowsTheResult to mean something.
std::string bigPriceList(int products) {
    std::string body = "<Update>" + group("Г", 1);
    for (int i = 0; i < products; ++i)
        body += product("c" + std::to_string(i), "Товар " + std::to_string(i), "1,5");
    return updateXml(body + kClose + "</Update>");
}

// Presses the wizard's close button as soon as it is enabled.
void closeWhenDone() {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer] {
        // activeModalWidget is null until the wizard is shown modally, so the early return also
        // covers the ticks before it appears.
        auto* w = qobject_cast<TfLoadUpdate*>(QApplication::activeModalWidget());
        // Close is clicked only once finishedInstall is true, because bClose stays disabled while
        // the install runs.
        if (!w || !w->finishedInstall()) return;
        // Clicking Close ends the modal run, so the blocked call returns; the timer then deletes
        // itself and stops polling.
        w->findChild<QPushButton*>("bClose")->click();
        timer->deleteLater();
    });
    // Started before the blocking call so that its ticks are delivered by the wizard's own event
    // loop.
    timer->start(20);
}

}  // namespace

TEST(LoadUpdateWindow, LocalPackageThroughTheChooser) {
    InstallFixture f;
    const auto pkg = f.dir.path() / "local.zip";
    const std::string news = "<News><N><Id>5</Id><Title>Новость</Title></N></News>";
    // The package carries news alongside one product, which is what makes the install below report
    // true.
    writePackage(
        {{"update.xml", updateXml(news + "<Update>" + product("a", "Товар А", "2") + "</Update>"),
          true}},
        pkg, false);
    QString askedTitle, askedFilter;
    int asked = 0;
    // Stands for a user who closes the file dialog: it records the title and filter it was shown
    // and answers with no file.
    auto cancel = [&](QWidget*, const QString& t, const QString& filter) -> std::optional<QString> {
        ++asked;
        askedTitle = t;
        askedFilter = filter;
        return std::nullopt;
    };
    // A cancelled choice installs nothing and returns false after asking exactly once.
    EXPECT_FALSE(InstallLocalPackage(f.database, f.folders, {}, cancel, nullptr));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedTitle, QStringLiteral("Выберите файл обновления"));
    EXPECT_EQ(askedFilter, QStringLiteral("Файл обновления (*.zip)"));
    // scalar returns the query result as text, hence the string "0".
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS"), "0");

    auto choose = [&](QWidget*, const QString&, const QString&) -> std::optional<QString> {
        return QString::fromStdString(pkg.string());
    };
    // Armed before the call, because InstallLocalPackage does not return until the wizard is
    // closed.
    closeWhenDone();
    EXPECT_TRUE(
        InstallLocalPackage(f.database, f.folders, {}, choose, nullptr));  // news were added
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS"), "1");
}

namespace {
// Questions answered "no", messages kept: the main window's own dialogs never block a test.
class SilentUi : public app::UserInterface {
  public:
    // Messages are dropped and every question is answered false, so the window never opens a
    // blocking dialog.
    void message(const std::string&, const std::string&) override {}
    bool ask(const std::string&) override { return false; }
    void wait(int) override {}
};
}  // namespace

// The main window's "load an update from a file" action: a cancelled choice changes nothing, a
// chosen package is installed, and the window hears that the catalogue changed.
TEST(LoadUpdateWindow, MainWindowActionInstallsTheChosenPackage) {
    InstallFixture f;
    const auto pkg = f.dir.path() / "menu.zip";
    const std::string news = "<News><N><Id>7</Id><Title>Новость</Title></N></News>";
    writePackage(
        {{"update.xml", updateXml(news + "<Update>" + product("m", "Товар М", "3") + "</Update>"),
          true}},
        pkg, false);
    SilentUi ui;
    // The window is built on its own default-constructed Database, while product counts are read
    // from the fixture's database.
    db::Database windowDb;
    app::TfMain main(windowDb, f.folders, ui);
    // Records each catalogueUpdated emission together with its bool argument.
    QSignalSpy updated(&main, &app::TfMain::catalogueUpdated);
    // Empty at first, so the first trigger behaves as a cancel; the chooser captures it by
    // reference, so assigning it later changes what the next trigger gets.
    std::optional<QString> answer;
    main.setPackageChooser(
        [&](QWidget*, const QString&, const QString&) -> std::optional<QString> { return answer; });
    auto* action = main.findChild<QAction*>("aLoadUpdate");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());

    action->trigger();  // the user cancels the file choice
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS"), "0");
    // Even a cancel emits catalogueUpdated once, and its argument is false.
    ASSERT_EQ(updated.count(), 1);
    EXPECT_FALSE(updated.takeFirst().at(0).toBool());

    answer = QString::fromStdString(pkg.string());
    // Armed before trigger, which runs the modal install synchronously.
    closeWhenDone();
    action->trigger();
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS"), "1");
    ASSERT_EQ(updated.count(), 1);
    EXPECT_TRUE(updated.takeFirst().at(0).toBool());  // the package brought news
}

TEST(LoadUpdateWindow, InstallsAtFirstPaintAndShowsTheResult) {
    InstallFixture f;
    const auto pkg = f.dir.path() / "p.zip";
    // Each product adds work, so 3000 products keep the install busy across many event-loop turns.
    writePackage({{"update.xml", bigPriceList(3000), true}}, pkg, false);
    TfLoadUpdate w(f.database, f.folders);
    // The package is set before show; the install starts only when the window is first painted,
    // and Close stays disabled until it ends.
    w.setLocalPackage(QString::fromStdString(pkg.string()));
    auto* close = w.findChild<QPushButton*>("bClose");
    EXPECT_FALSE(close->isEnabled());
    int ticks = 0;
    // Counts event-loop turns every 10 ms; an install that ran in one uninterrupted call would let
    // almost no ticks through before it finished.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    w.show();
    // qWaitFor keeps processing events for up to 60 s until the install reports that it is
    // finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.finishedInstall(); }, 60000));
    EXPECT_GT(ticks, 3);  // the loop ran while the price list loaded
    EXPECT_TRUE(close->isEnabled());
    EXPECT_TRUE(w.resultText().contains(QStringLiteral("Всего добавлено новых товаров: 3000")));
    EXPECT_TRUE(w.logText().startsWith(
        QStringLiteral("Загрузка прайс-листа ...\nДобавлена товарная группа <Г>")));
    // A local package is never downloaded, so the size label and the progress bar stay at zero.
    EXPECT_EQ(w.findChild<QLabel*>("lFileSize")->text(), QStringLiteral("0 байт из 0 байт"));
    EXPECT_EQ(w.findChild<QProgressBar*>("ProgressBar")->value(), 0);
    EXPECT_EQ(w.findChild<QLabel*>("lHeader")->text(),
              QStringLiteral("Обновление  успешно установлено"));
    const auto shots = zentra::testing::buildDir() / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(w.grab().save(QString::fromStdString((shots / "load_update.png").string())));
    // Once finished, the window may be closed.
    w.close();
    EXPECT_FALSE(w.isVisible());
}

TEST(LoadUpdateWindow, FailedPackageShowsTheError) {
    InstallFixture f;
    const auto pkg = f.dir.path() / "bad.zip";
    // The update.xml has no <UpdateVer> element, which the installer rejects.
    writePackage({{"update.xml", "<Data><CreateDate>1</CreateDate></Data>", true}}, pkg, false);
    TfLoadUpdate w(f.database, f.folders);
    w.setLocalPackage(QString::fromStdString(pkg.string()));
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.finishedInstall(); }, 30000));
    auto* error = w.findChild<QLabel*>("lError");
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), QStringLiteral("В файле update.xml нет элемента <UpdateVer>"));
    // The result box puts the failure heading on one line and the error text on the next.
    EXPECT_EQ(w.resultText(),
              QStringLiteral(
                  "Ошибка выполнения обновления!\nВ файле update.xml нет элемента <UpdateVer>"));
    const auto shots = zentra::testing::buildDir() / "screenshots";
    std::filesystem::create_directories(shots);
    w.grab().save(QString::fromStdString((shots / "load_update_failed.png").string()));
}

int main(int argc, char** argv) {
    // Test discovery runs this binary without the test environment: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before any widget is created.
    QApplication app(argc, argv);
    // On Unix QApplication sets the locale from the environment; this puts numeric formatting back
    // to "C", so decimal points are not read or written with the locale's separator.
    setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
