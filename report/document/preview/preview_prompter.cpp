/*
 * Puts the preview window's questions and file choices on real modal dialogs. Each answer comes
 * from a Qt file dialog or from a message box that gridlib builds, all under the one caption.
 * DialogPrompter hands out a single shared instance, and the window falls back to it when no other
 * prompter is given.
 */
#include "preview_prompter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "message_box.h"

namespace zentra::report {

namespace {

constexpr auto kCaption = "KelvoReport";

class TDialogPrompter final : public IPreviewPrompter {
  public:
    // The system save dialog; its own overwrite question is off, the window asks its own.
    QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                         const QString& defaultName) override {
        // DontConfirmOverwrite leaves the overwrite question to the window's confirmOverwrite, so
        // the user is asked only once.
        return QFileDialog::getSaveFileName(parent, title, defaultName, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    // The system open dialog.
    QString OpenFileName(QWidget* parent, const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, {}, {}, filter);
    }
    // The programs' yes/no box.
    bool AskYesNo(QWidget* parent, const QString& text) override {
        return gridlib::askYesNo(parent, QString::fromUtf8(kCaption), text);
    }
    // The yes/no box with a cancel button added; Esc answers cancel.
    EAnswer AskYesNoCancel(QWidget* parent, const QString& text) override {
        QMessageBox* box = gridlib::createMessageBox(parent, gridlib::MessageKind::Question,
                                                     QString::fromUtf8(kCaption), text, true);
        // The box is built with its yes/no buttons, and only the cancel button is added here.
        QPushButton* cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        box->setEscapeButton(cancel);
        box->exec();
        const QAbstractButton* clicked = box->clickedButton();
        // A box closed without any clicked button counts as a reject, so it answers Cancel.
        const QMessageBox::ButtonRole role =
            clicked ? box->buttonRole(const_cast<QAbstractButton*>(clicked))
                    : QMessageBox::RejectRole;
        // The box is made by createMessageBox and freed here once its answer has been read.
        delete box;
        // A yes button may carry either YesRole or AcceptRole, and both answer Yes.
        if (role == QMessageBox::YesRole || role == QMessageBox::AcceptRole) return EAnswer::Yes;
        if (role == QMessageBox::NoRole) return EAnswer::No;
        return EAnswer::Cancel;
    }
    // The programs' error box.
    void ShowError(QWidget* parent, const QString& text) override {
        gridlib::showMessage(parent, gridlib::MessageKind::Error, QString::fromUtf8(kCaption),
                             text);
    }
};

}  // namespace

IPreviewPrompter& DialogPrompter() {
    // A function-local static is built on the first call and lives until the program exits, so
    // every caller shares this one object.
    static TDialogPrompter prompter;
    return prompter;
}

}  // namespace zentra::report
