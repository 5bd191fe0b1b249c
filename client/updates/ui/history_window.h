// The history of installed updates ("updatelist.htm" with a "список файлов" link per update)
// and the file list window of one update. Files are handed to the desktop's opener (the
// default application of their type, the file manager for folders); nothing is executed, and a
// listed name that would leave the program's "Files" folder is not shown.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

#include "app_services.h"

class QTextBrowser;
class QTreeWidget;
class QPushButton;

namespace zentra::db {
class Database;
}

namespace zentra::updates {

// Hands a local file or folder to the desktop; tests record instead.
using DesktopOpener = std::function<bool(const QUrl&)>;
DesktopOpener desktopOpener();

class TfUpdateFiles : public QDialog {
    Q_OBJECT
  public:
    TfUpdateFiles(db::Database& db, app::ProgramFolders folders, long long fid,
                  DesktopOpener opener, QWidget* parent = nullptr);
    void aOpenFileExecute();
    void aOpenFolderExecute();

  private:
    app::ProgramFolders folders_;
    DesktopOpener opener_;
    QTreeWidget* lvFiles_;
    QPushButton* bOpenFile_;
    QPushButton* bOpenFolder_;
};

class TfUpdateHistory : public QDialog {
    Q_OBJECT
  public:
    TfUpdateHistory(db::Database& db, app::ProgramFolders folders, DesktopOpener opener,
                    QWidget* parent = nullptr);
    // A link of the page: the file list window of that update.
    void openLink(const QUrl& link);

  private:
    db::Database& db_;
    app::ProgramFolders folders_;
    DesktopOpener opener_;
    QTextBrowser* vHistory_;
};

// Opens the history window modally.
void ShowUpdateHistory(db::Database& db, const app::ProgramFolders& folders,
                       QWidget* parent = nullptr);

}  // namespace zentra::updates
