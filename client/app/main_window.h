// The main window of the client. For now a shell around the catalogue database: it opens the
// database when created, offers the settings dialog and asks before closing. The catalogue
// browser fills its body later through setCentralWidget.
#pragma once

#include <QMainWindow>
#include <memory>

#include "app_services.h"
#include "load_update_window.h"

namespace zentra::db {
class Database;
class Transaction;
}  // namespace zentra::db

namespace zentra::app {

class UserInterface;

class TfMain : public QMainWindow {
    Q_OBJECT
  public:
    // Opens the database of the program folder; throws db::DbError when it cannot.
    TfMain(db::Database& db, ProgramFolders folders, UserInterface& ui, QWidget* parent = nullptr);
    ~TfMain() override;

    db::Database& database() { return db_; }
    db::Transaction& trMain() { return *trMain_; }
    const ProgramFolders& folders() const { return folders_; }
    const std::string& formSection() const { return formSection_; }

    // The splash window to close when this window is first shown.
    void setSplash(QWidget* splash) { splash_ = splash; }
    // Closes the window as the user's "yes" would, without asking (the program is being ended
    // from outside, e.g. by SIGTERM).
    void closeWithoutQuestion();

    // How aLoadUpdate asks for the package file; tests answer instead of a file dialog.
    void setPackageChooser(updates::PackageChooser chooser) {
        packageChooser_ = std::move(chooser);
    }

  public slots:
    void aSetupExecute();
    // Installs an update package from a local file; catalogueUpdated follows every run, also a
    // cancelled choice (nothing changed then), so the browser re-reads what it shows.
    void aLoadUpdateExecute();
    // Fetches updates from the update server through the wizard; catalogueUpdated follows.
    void aLoadSiteUpdateExecute();

  signals:
    // The catalogue may have changed (an update was installed); newsAdded when it brought news.
    void catalogueUpdated(bool newsAdded);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void openDatabase();
    bool siteUpdatesAllowed();

    db::Database& db_;
    ProgramFolders folders_;
    UserInterface& ui_;
    std::unique_ptr<db::Transaction> trMain_;
    std::string formSection_;
    QWidget* splash_ = nullptr;
    updates::PackageChooser packageChooser_ = updates::fileDialogChooser();
    bool askOnClose_ = true;
};

}  // namespace zentra::app
