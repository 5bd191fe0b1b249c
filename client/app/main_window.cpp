#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>

#include "database.h"
#include "qt_ui.h"
#include "settings.h"
#include "setup_dialog.h"

namespace zentra::app {

TfMain::TfMain(db::Database& db, ProgramFolders folders, UserInterface& ui, QWidget* parent)
    : QMainWindow(parent), db_(db), folders_(std::move(folders)), ui_(ui) {
    setObjectName("fMain");
    openDatabase();
    auto* service = menuBar()->addMenu(QStringLiteral("Сервис"));
    auto* aLoadUpdate = service->addAction(QStringLiteral("Загрузить обновление из файла..."));
    aLoadUpdate->setObjectName("aLoadUpdate");
    connect(aLoadUpdate, &QAction::triggered, this, &TfMain::aLoadUpdateExecute);
    auto* aLoadSiteUpdate = service->addAction(QStringLiteral("Загрузить обновление с сервера..."));
    aLoadSiteUpdate->setObjectName("aLoadSiteUpdate");
    connect(aLoadSiteUpdate, &QAction::triggered, this, &TfMain::aLoadSiteUpdateExecute);
    aLoadSiteUpdate->setEnabled(siteUpdatesAllowed());
    auto* aSetup = service->addAction(QStringLiteral("Настройки..."));
    aSetup->setObjectName("aSetup");
    connect(aSetup, &QAction::triggered, this, &TfMain::aSetupExecute);
    auto* aExit = service->addAction(QStringLiteral("Выход"));
    connect(aExit, &QAction::triggered, this, &QWidget::close);
    auto* body = new QLabel(QStringLiteral("Каталог товаров"), this);
    body->setAlignment(Qt::AlignCenter);
    setCentralWidget(body);
    resize(900, 600);
}

TfMain::~TfMain() = default;

void TfMain::openDatabase() {
    if (db_.isOpen()) db_.close();
    db::ConnectParams p;
    p.database = folders_.database().string();
    db_.open(p);
    trMain_ = std::make_unique<db::Transaction>(db_);
    trMain_->start();
    formSection_ = "MainClient";
    // The catalogue-editing controls of the supplier's edition are not part of this program,
    // so the client menu is the only one there is.
}

void TfMain::aSetupExecute() {
    TfSetup dialog(db_, folders_, this);
    dialog.exec();
}

void TfMain::aLoadUpdateExecute() {
    // Without a path the installer asks for the file itself; cancelling changes nothing.
    const bool newsAdded = updates::InstallLocalPackage(db_, folders_, {}, packageChooser_, this);
    emit catalogueUpdated(newsAdded);
}

// Setting 23 "UPD_NO" switches server updates off; an unreadable setting leaves the action on,
// so the wizard can name the fault.
bool TfMain::siteUpdatesAllowed() {
    try {
        return readConst(db_, 23, true) != "UPD_NO";
    } catch (const std::exception&) {
        return true;
    }
}

void TfMain::aLoadSiteUpdateExecute() {
    const bool newsAdded = updates::LoadUpdatesFromServer(db_, folders_, this);
    emit catalogueUpdated(newsAdded);
}

void TfMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (splash_) {
        splash_->close();
        splash_->deleteLater();
        splash_ = nullptr;
    }
}

void TfMain::closeWithoutQuestion() {
    askOnClose_ = false;
    close();
}

void TfMain::closeEvent(QCloseEvent* event) {
    if (askOnClose_ && !ui_.ask("Вы действительно хотите закрыть программу?")) {
        event->ignore();
        return;
    }
    // The per-user form settings store arrives with the form settings work; until then the
    // window layout is not saved.
    event->accept();
}

}  // namespace zentra::app
