// The update wizard (TfLoadUpdate): a thin view over UpdateRetrieval and PackageInstaller.
// Pages: 0 connection (local network or a dial-up entry, the proxy dialog), 1 progress (file,
// size text, bar, log and cancel button), 3 result, 4 error, 5 the list of offered updates with
// check boxes. The log box is repainted at most every ~50 ms and the event loop runs on a time
// budget while a transfer or the installer works, so the window never freezes; while work runs
// the close button, Esc and Next do nothing, and Cancel stops a transfer (the partial file is
// removed, nothing is installed or recorded). InstallLocalPackage asks for a package file
// (through an injectable chooser) or takes the one it is given; LoadUpdatesFromServer opens the
// wizard on its connection page.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app_services.h"
#include "installer.h"
#include "retrieval.h"

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class QStackedWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace zentra::db {
class Database;
}

namespace zentra::updates {

class TfLoadUpdate : public QDialog, public RetrievalView {
    Q_OBJECT
  public:
    TfLoadUpdate(db::Database& db, app::ProgramFolders folders, QWidget* parent = nullptr);
    ~TfLoadUpdate() override;

    // Opens on the installing page for a local package; the installation starts when the
    // window is first painted (kind 1, the file kept).
    void setLocalPackage(const QString& path);
    // Installs the package now (also used by retrieval with its own kind and deletion).
    bool InstallPackage(int kind, bool deleteAfter);

    // Retrieval: opens on the connection page with the given dial-up manager.
    void startRetrieval(std::unique_ptr<IDialupManager> dialup);
    UpdateRetrieval* retrieval() { return retrieval_.get(); }
    int currentPage() const { return page_; }

    bool finishedInstall() const { return finished_; }
    bool newsAdded() const { return newsAdded_ || installer_.newsAdded(); }
    const PackageInstaller& installer() const { return installer_; }
    QString logText() const;
    QString resultText() const;

    // InstallerView.
    void logLine(const std::string& line) override;
    void resultLine(const std::string& line) override;
    void header(const std::string& text) override;
    void fileName(const std::string& text) override;
    void fileSize(const std::string& text) override;
    void progressMax(uint64_t max) override;
    void progress(uint64_t position) override;
    void error(const std::string& text) override;
    void finished() override;
    void pump() override;
    // RetrievalView.
    void showPage(int page) override;
    void nextButton(bool visible, bool enabled) override;
    void closeEnabled(bool enabled) override;
    void busy(bool on) override;
    void offersChanged() override;

    void reject() override;  // Esc and the title bar's close: ignored while work runs
    void done(int result) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void flushLog();
    void updateBar();
    QWidget* buildConnectionPage();
    QWidget* buildListPage();
    void bNextClick();
    void listItemChanged(QListWidgetItem* item);
    void updateCheckedLabel();
    bool canClose() const;

    db::Database& db_;
    app::ProgramFolders folders_;
    PackageInstaller installer_;
    QLabel* lHeader_;
    QLabel* lFileName_;
    QLabel* lFileSize_;
    QProgressBar* progressBar_;
    QPlainTextEdit* logBox_;
    QPlainTextEdit* seUpdateResult_;
    QLabel* lError_;
    QPushButton* bClose_;
    QPushButton* bNext_;
    QPushButton* bCancel_;
    QStackedWidget* pages_;
    QWidget* connectionPage_;
    QWidget* progressPage_;
    QWidget* listPage_;
    QRadioButton* rbLocal_;
    QRadioButton* rbDialup_;
    QComboBox* cbEntry_;
    QListWidget* vUpdateList_;
    QLabel* lChecked_;
    std::unique_ptr<IDialupManager> dialup_;
    std::unique_ptr<WizardTimer> timer_;
    std::unique_ptr<UpdateRetrieval> retrieval_;
    std::atomic<bool> cancel_{false};
    QStringList pendingLog_;
    QElapsedTimer sinceRepaint_;
    QElapsedTimer sincePump_;
    uint64_t max_ = 0;
    uint64_t position_ = 0;
    bool startOnPaint_ = false;
    bool running_ = false;
    bool finished_ = false;
    bool busy_ = false;
    bool newsAdded_ = false;
    bool fillingList_ = false;
    int page_ = kPageProgress;
};

// Asks for a file: returns the chosen path, or nothing when the user cancels.
using PackageChooser = std::function<std::optional<QString>(QWidget* parent, const QString& title,
                                                            const QString& filter)>;
PackageChooser fileDialogChooser();

// With a path, opens the wizard on it; without one, asks with "Выберите файл обновления" and
// "Файл обновления (*.zip)" first (cancelling does nothing). Returns whether news were added
// when the user chose the file.
bool InstallLocalPackage(db::Database& db, const app::ProgramFolders& folders, const QString& path,
                         const PackageChooser& chooser, QWidget* parent = nullptr);

// The dial-up manager of the workstation: the scripted one named by ZENTRA_DIALUP_SCRIPT, else
// none. A script that cannot be read is reported and none is used.
std::unique_ptr<IDialupManager> workstationDialup(QWidget* parent);

// Opens the wizard on its connection page; returns whether news were added. The caller
// rebuilds what it shows afterwards.
bool LoadUpdatesFromServer(db::Database& db, const app::ProgramFolders& folders,
                           QWidget* parent = nullptr);

}  // namespace zentra::updates
