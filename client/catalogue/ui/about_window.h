// The About box and the map window: the supplier's contact data with mail and web links, and
// the location map of setting 22 (a small picture in the box, full size in its own window).
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLabel;

namespace zentra::db {
class Database;
}
namespace zentra::app {
struct ProgramFolders;
}

namespace zentra::catalogue {

// Hands a link to the desktop (browser, mail program); tests record instead.
using LinkOpener = std::function<void(const std::string& url)>;
LinkOpener desktopOpener();

// Reads a picture by its content with a bounded allocation; throws std::runtime_error naming
// the file when it cannot be read.
QImage readPicture(const QString& file);

class TfMap : public QDialog {
    Q_OBJECT
  public:
    // Throws when the picture cannot be loaded.
    TfMap(const QString& file, QWidget* parent);
    QLabel* iMap = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TfAbout : public QDialog {
    Q_OBJECT
  public:
    // Throws what reading the settings throws (a missing enciphered setting).
    TfAbout(db::Database& db, const app::ProgramFolders& folders, QWidget* parent,
            LinkOpener opener = desktopOpener());

    // The map window over the box, modal; a map that cannot be read is reported by the throw.
    void ShowMap();

    QLabel* lProgram = nullptr;
    QLabel* lCatalogue = nullptr;
    QLabel* lAddress = nullptr;
    QLabel* lPhone = nullptr;
    QLabel* lEmail = nullptr;
    QLabel* lSite = nullptr;
    QLabel* lUpdate = nullptr;
    QLabel* iMap = nullptr;  // null when there is no map
    QLabel* lMap = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString mapFile_;
    LinkOpener opener_;
};

// The About box, modal.
void ShowAbout(db::Database& db, const app::ProgramFolders& folders, QWidget* parent);

}  // namespace zentra::catalogue
