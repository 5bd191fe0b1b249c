// The update wizard's installing page (TfLoadUpdate): a thin view over PackageInstaller. The
// log box is repainted at most every ~50 ms and the event loop runs on a time budget while
// the installer works, so the window never freezes; it cannot be closed until the
// installation has finished. InstallLocalPackage asks for a package file (through an
// injectable chooser) or takes the one it is given.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>

#include "app_services.h"
#include "installer.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace zentra::db {
class Database;
}

namespace zentra::updates {

class TfLoadUpdate : public QDialog, public InstallerView {
    Q_OBJECT
  public:
    TfLoadUpdate(db::Database& db, app::ProgramFolders folders, QWidget* parent = nullptr);
    ~TfLoadUpdate() override;

    // Opens on the installing page for a local package; the installation starts when the
    // window is first painted (kind 1, the file kept).
    void setLocalPackage(const QString& path);
    // Installs the package now (also used by retrieval with its own kind and deletion).
    bool InstallPackage(int kind, bool deleteAfter);

    bool finishedInstall() const { return finished_; }
    bool newsAdded() const { return installer_.newsAdded(); }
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

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void flushLog();
    void updateBar();

    PackageInstaller installer_;
    QLabel* lHeader_;
    QLabel* lFileName_;
    QLabel* lFileSize_;
    QProgressBar* progressBar_;
    QPlainTextEdit* logBox_;
    QPlainTextEdit* seUpdateResult_;
    QLabel* lError_;
    QPushButton* bClose_;
    QStringList pendingLog_;
    QElapsedTimer sinceRepaint_;
    QElapsedTimer sincePump_;
    uint64_t max_ = 0;
    uint64_t position_ = 0;
    bool startOnPaint_ = false;
    bool running_ = false;
    bool finished_ = false;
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

}  // namespace zentra::updates
