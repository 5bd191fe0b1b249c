// The wizard window offscreen against loopback servers: Next on the connection page shows the
// list, a click on a check box moves the mark, the count and Next; the downloads run with the
// close button held; the proxy dialog and the history's file list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "crypt.h"
#include "history_window.h"
#include "ini_file.h"
#include "install_fixture.h"
#include "load_update_window.h"
#include "loopback_servers.h"
#include "proxy_dialog.h"
#include "proxy_settings.h"
#include "text/cp1251.h"

using namespace zentra;
using namespace zentra::updates;
using namespace zentra::updates::testing;
namespace fs = std::filesystem;

namespace {

// Writes one setting row by id, inserting or updating the TCONST row that matches FID. The value
// is converted from UTF-8 to CP1251 and encrypted with the Catalogue key before it is stored, and
// commitRetaining commits it while keeping the default transaction open, so the window's later
// reads see it.
void setSetting(db::Database& db, int id, const std::string& value) {
    db::Statement st(db,
                     "UPDATE OR INSERT INTO TCONST (FID, FNAME, FVALUE) VALUES (:ID, 'test', :V) "
                     "MATCHING (FID)");
    st.setParam("ID", id);
    st.setParam("V", app::cryptText(text::utf8ToCp1251(value), app::CryptKey::Catalogue, true));
    st.execute();
    db.defaultTransaction().commitRetaining();
}

// Saves a picture of the window for review next to the test binary.
void picture(QWidget& w, const char* name) {
    // grab renders the widget into a pixmap. The screenshots folder must already exist, which is
    // why each test calls create_directories before its first picture.
    w.grab().save(
        QString::fromStdString((zentra::testing::buildDir() / "screenshots" / name).string()));
}

}  // namespace

// Drives the whole wizard against the loopback FTP server: connection page, then the list of
// offers, then the result page after download and install, then close.
TEST(RetrievalWindow, ListCheckBoxesAndDownload) {
    InstallFixture f;
    zentra::testing::LoopbackServers servers(f.dir.path());
    fs::create_directories(zentra::testing::buildDir() / "screenshots");
    // Four settings are stored by id; id 26 takes the loopback host from servers.ftpHost(), and
    // the user and password match the ones the loopback FTP log-in is given in the transfer tests.
    setSetting(f.database, 23, "UPD_FTP");
    setSetting(f.database, 26, servers.ftpHost());
    setSetting(f.database, 27, "zentra");
    setSetting(f.database, 28, "secret");
    // The package holds one product numbered k1, so after the download TPRODUCTS must hold exactly
    // one row with FNUMBER k1.
    const std::string xml =
        updateXml("<Update>" + group("Г") + product("k1", "Товар", "1") + kClose + "</Update>");
    // Only stock.zip is written to the updates folder. pics.zip, the second offer in the list, is
    // never written, and it stays unchecked, so it is never fetched.
    writePackage({{"update.xml", xml, true}}, servers.updates / "stock.zip", false, true);
    // The update list names two offers, stock.zip and pics.zip. The asserts below expect the first
    // to arrive checked and the second unchecked.
    servers.put("updates.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><L><Список_обновлений>"
                "<U><Номер>1</Номер><Наименование>Остатки на складе</Наименование><Создано>"
                "01.12.2026</Создано><Вид>Остатки</Вид><Файл>stock.zip</Файл><Описание>Цены и "
                "остатки</Описание></U>"
                "<U><Номер>2</Номер><Наименование>Фотографии</Наименование><Создано>02.12.2026"
                "</Создано><Вид>Изображения</Вид><Файл>pics.zip</Файл></U>"
                "</Список_обновлений></L>");

    TfLoadUpdate w(f.database, f.folders);
    // startRetrieval runs before show, so the window is already on the connection page when it
    // becomes visible.
    w.startRetrieval(makeNoDialup());
    w.show();
    // Clicks and grab need a laid-out, exposed window; without this wait the row rectangles used
    // below could still be empty.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.currentPage(), kPageConnection);
    auto* next = w.findChild<QPushButton*>("bNext");
    auto* close = w.findChild<QPushButton*>("bClose");
    EXPECT_TRUE(next->isVisible() && next->isEnabled());
    // With no connection way in the ini, local network is the preselected way; the same choice is
    // read back from the ini after close.
    EXPECT_TRUE(w.findChild<QRadioButton*>("rbLocal")->isChecked());
    picture(w, "retrieval_connection.png");

    QTest::mouseClick(next, Qt::LeftButton);
    // Next fetches the list; if the page did not change, the window's log text is printed with the
    // failure.
    ASSERT_EQ(w.currentPage(), kPageList) << w.logText().toStdString();
    auto* list = w.findChild<QListWidget*>("vUpdateList");
    auto* count = w.findChild<QLabel*>("lChecked");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(count->text(), "Отмечено обновлений: 1");
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(close->isEnabled());
    picture(w, "retrieval_list.png");

    // A click on the first row's box: unchecked, the count drops to 0 and Next goes grey.
    QTest::qWait(50);
    // The check box sits at the row's left edge. Its x is the row's left plus half the style's
    // indicator width plus 4; for example, left 0 and a 13-pixel indicator give 13/2 + 4 = 10.
    const QRect row = list->visualItemRect(list->item(0));
    const int boxX = row.left() + list->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 4;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(boxX, row.center().y()));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(count->text(), "Отмечено обновлений: 0");
    EXPECT_FALSE(next->isEnabled());
    // The mark reaches the retrieval's offers as well, not only the widget, so the download step
    // sees the unchecked state.
    EXPECT_EQ(w.retrieval()->offers().at(0).checked, false);
    // A second click at the same point restores the mark, the count of 1 and an enabled Next.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(boxX, row.center().y()));
    EXPECT_EQ(count->text(), "Отмечено обновлений: 1");
    EXPECT_TRUE(next->isEnabled());

    // The download and install finish within this click: the page, the database row and the log
    // are checked at once, with no wait.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), kPageResult);
    EXPECT_TRUE(close->isEnabled());
    EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM TPRODUCTS WHERE FNUMBER = 'k1'"), "1");
    // The log names the file and announces its size before loading.
    EXPECT_TRUE(w.logText().contains("stock.zip -> Загрузка файла размером: "));
    picture(w, "retrieval_result.png");
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    // By the end, the ini holds the chosen way under the connection section, written as local
    // network.
    EXPECT_EQ(app::readIni(f.folders.ini(), "Соединение", "Способ соединения"), "локальная сеть");
}

// Dial-up chosen with no entry: the error page, and the wizard can be closed.
TEST(RetrievalWindow, DialUpWithoutEntryShowsTheErrorPage) {
    InstallFixture f;
    // The ini is written before the window is built, so the dial-up button is already selected
    // when the window reads it.
    app::writeIni(f.folders.ini(), "Соединение", "Способ соединения", "dial up");
    TfLoadUpdate w(f.database, f.folders);
    w.startRetrieval(makeNoDialup());
    w.show();
    ASSERT_TRUE(w.findChild<QRadioButton*>("rbDialup")->isChecked());
    QTest::mouseClick(w.findChild<QPushButton*>("bNext"), Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), kPageError);
    EXPECT_TRUE(w.findChild<QPushButton*>("bClose")->isEnabled());
    EXPECT_TRUE(w.findChild<QLabel*>("lError")->isVisible());
}

TEST(ProxyDialog, OkWritesCancelDoesNot) {
    zentra::testing::TempDir dir;
    const auto ini = dir.path() / "Zentra.ini";
    app::writeIni(ini, "Прокси-сервер", "Host", "old");
    {
        TfProxySettings d(ini);
        d.findChild<QLineEdit*>("eHost")->setText("new");
        d.findChild<QPushButton*>("bCancel")->click();
    }
    EXPECT_EQ(app::readIni(ini, "Прокси-сервер", "Host"), "old");
    TfProxySettings d(ini);
    d.findChild<QCheckBox*>("cbUseProxy")->setChecked(true);
    d.findChild<QLineEdit*>("eHost")->setText("proxy");
    // A non-ASCII password must come back unchanged through the ini via ProxySettings::read.
    d.findChild<QLineEdit*>("ePassword")->setText("тайна");
    d.show();
    fs::create_directories(zentra::testing::buildDir() / "screenshots");
    picture(d, "proxy_dialog.png");
    d.findChild<QPushButton*>("bOk")->click();
    const auto p = ProxySettings::read(ini);
    EXPECT_TRUE(p.use);
    EXPECT_EQ(p.host, "proxy");
    EXPECT_EQ(p.password, "тайна");
}

// The file list of a recorded update opens files and folders through the desktop, and never
// lists a name that leaves the Files folder.
TEST(HistoryWindow, FileListOpensThroughTheDesktop) {
    InstallFixture f;
    // FUPDATEDATA holds two names separated by CR LF. The first stays inside the Files folder; the
    // second climbs out of it with .. parts, so only the first may be listed.
    db::Statement st(f.database,
                     "INSERT INTO TINSTALLED_UPDATE (FUPDATEID, FUPDATETYPE, FUPDATENAME, "
                     "FSETUPDATE, FUPDATEDATA) VALUES ('9', 4, 'Документы', CURRENT_DATE, "
                     "'Док\\readme.txt' || ASCII_CHAR(13) || ASCII_CHAR(10) || '..\\..\\etc\\x')");
    st.execute();
    f.database.defaultTransaction().commitRetaining();
    // The row's generated FID picks the update that TfUpdateFiles shows.
    const auto fid = std::stoll(f.scalar("SELECT FID FROM TINSTALLED_UPDATE"));
    std::vector<QUrl> opened;
    // The callback records each URL instead of opening it through the desktop, and returns true as
    // success.
    TfUpdateHistory history(f.database, f.folders, [&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    // Building the history window writes updatelist.htm into the html folder.
    EXPECT_TRUE(fs::exists(f.folders.html() / "updatelist.htm"));
    TfUpdateFiles files(f.database, f.folders, fid, [&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    auto* list = files.findChild<QTreeWidget*>("lvFiles");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "readme.txt");
    // The open-file button stays disabled until a row is selected.
    EXPECT_FALSE(files.findChild<QPushButton*>("bOpenFile")->isEnabled());
    list->setCurrentItem(list->topLevelItem(0));
    files.aOpenFileExecute();
    files.aOpenFolderExecute();
    ASSERT_EQ(opened.size(), 2u);
    const QString folder = QString::fromStdString((f.folders.home / "Files" / "Док").string());
    // The backslash in the stored name becomes a path separator under home/Files. Opening the
    // folder gives the same folder with a trailing slash.
    EXPECT_EQ(opened[0].toLocalFile(), folder + "/readme.txt");
    EXPECT_EQ(opened[1].toLocalFile(), folder + "/");
}
