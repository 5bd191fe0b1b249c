// The questions and file choices of the preview window behind a small interface, so that tests
// answer them without a modal dialog ever blocking. The Qt implementation uses the programs'
// own message boxes and the system file dialogs.
#pragma once

#include <QString>

class QWidget;

namespace zentra::report {

enum class EAnswer { Yes, No, Cancel };

class IPreviewPrompter {
  public:
    virtual ~IPreviewPrompter() = default;
    // A file name to save under (empty: cancelled).
    virtual QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& defaultName) = 0;
    // A file to open (empty: cancelled).
    virtual QString OpenFileName(QWidget* parent, const QString& filter) = 0;
    // A yes/no question; true for yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    // A yes/no/cancel question.
    virtual EAnswer AskYesNoCancel(QWidget* parent, const QString& text) = 0;
    // A failure the user must see.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
};

// The prompter of a real session: modal dialogs.
IPreviewPrompter& DialogPrompter();

}  // namespace zentra::report
