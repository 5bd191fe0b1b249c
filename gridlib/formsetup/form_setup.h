// TNxFormSetup keeps a form's layout per user in the settings file beside the program (user
// name + ".ufs"; a read-only program folder falls back to $XDG_CONFIG_HOME/zentra/): the
// form's bounds and window state, and the state of the components named in `objects` (found
// by object name, ignoring case): a QSplitter's part sizes, a QTabWidget's current page, a
// DBGridEx's columns (order, widths, visibility, captions, sort marks) and row height, a
// QTreeView's header widths. Call load() when the form is about to be shown and save() when it
// closes. No dialog is ever shown: problems are warnings on standard error.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace zentra::formsetup {

class TFSEngine;

class TNxFormSetup {
  public:
    // `userName` is the connection's user (e.g. "SYSDBA"); it is made safe for a file name.
    TNxFormSetup(QString programFolder, QString userName);
    ~TNxFormSetup();
    TNxFormSetup(const TNxFormSetup&) = delete;
    TNxFormSetup& operator=(const TNxFormSetup&) = delete;

    bool active = true;   // false: load and save do nothing
    QStringList objects;  // object names of the components whose state is kept
    std::function<void()> onBeforeLoadSetup, onAfterLoadSetup, onBeforeSaveSetup, onAfterSaveSetup;

    // Applies the stored section (empty: the form's object name + its class name); true when
    // one was found and applied.
    bool load(QWidget& form, const QString& section = {});
    // Stores the form's section at the end of the file; false when it could not be written.
    bool save(QWidget& form, const QString& section = {});

    // The file saves go to, and the file loads read.
    QString filePath() const;
    QString readFilePath() const;
    // The folder used when the program folder is read-only (tests point it elsewhere).
    void setFallbackFolder(const QString& folder);

    // The section name used for a form when none is given.
    static QString defaultSection(const QWidget& form);

  private:
    std::unique_ptr<TFSEngine> engine() const;

    QString programFolder_, userName_, fallbackFolder_;
};

}  // namespace zentra::formsetup
