// TChmHelp: the program's help file on a window. It owns one action with the shortcut F1 on its
// owner window (pressing F1 anywhere on that window opens the start page) and the help window it
// opens, which is reused by later calls.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>

class QAction;
class QWidget;

namespace zentra::help {

class THelpWindow;

class TChmHelp : public QObject {
  public:
    // `owner` carries the F1 action and is the parent of the help window.
    explicit TChmHelp(QWidget* owner);
    ~TChmHelp() override;

    // The help file; backslashes are separators. Relative to the program folder when ExePath.
    QString FileName = QStringLiteral("Help\\Help.chm");
    bool ExePath = true;
    QString DefaultPage = QStringLiteral("index.html");
    // The program's folder (default: the executable's); Zentra sets its program folder.
    std::filesystem::path programFolder;

    // Opens `page` of the help file in the help window; false, with nothing shown, when the
    // file (or, without a compiled file, the "Help" folder of pages) or the page is missing
    // or the file cannot be read.
    bool ShowHelp(const QString& page);
    // ShowHelp(DefaultPage); also what F1 runs.
    bool ShowDefaultPage() { return ShowHelp(DefaultPage); }

    // The help file as ShowHelp resolves it.
    std::filesystem::path helpFile() const;
    QAction* action() const { return action_; }
    // The window of the last successful call, or null.
    THelpWindow* window() const;

  private:
    QWidget* owner_;
    QAction* action_;
    QPointer<THelpWindow> window_;
};

}  // namespace zentra::help
