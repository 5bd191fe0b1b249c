/*
 * Builds message boxes with an icon chosen from MessageKind, line breaks normalised to "\n", and
 * buttons labelled in Russian. createMessageBox returns a box the caller must delete. showMessage
 * and askYesNo hold the box in a unique_ptr, run it modally, and delete it when exec returns.
 */
#include "message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace zentra::gridlib {
namespace {

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information:
            return QMessageBox::Information;
        case MessageKind::Warning:
            return QMessageBox::Warning;
        case MessageKind::Error:
            return QMessageBox::Critical;
        case MessageKind::Question:
            return QMessageBox::Question;
    }
    // Reached only for a value outside the listed cases, which gets no icon.
    return QMessageBox::NoIcon;
}

// "\r\n" is replaced first so that it becomes a single "\n" rather than two. For example,
// "a\r\nb\rc" becomes "a\nb\nc".
QString lines(QString t) {
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar('\r'), QChar('\n'));
    return t;
}

}  // namespace

QMessageBox* createMessageBox(QWidget* parent, MessageKind kind, const QString& caption,
                              const QString& text, bool question) {
    auto* box = new QMessageBox(iconOf(kind), caption, lines(text), QMessageBox::NoButton, parent);
    // Standard buttons would take their texts from Qt's translations, which are English unless
    // a Russian catalogue happens to be installed: the texts are set here instead.
    if (question) {
        QPushButton* yes = box->addButton(QMessageBox::Yes);
        yes->setText(QStringLiteral("Да"));
        QPushButton* no = box->addButton(QMessageBox::No);
        no->setText(QStringLiteral("Нет"));
        // Enter chooses Yes and Esc chooses No, so dismissing the box with Esc makes askYesNo
        // return false.
        box->setDefaultButton(yes);
        box->setEscapeButton(no);
    } else {
        QPushButton* ok = box->addButton(QMessageBox::Ok);
        ok->setText(QStringLiteral("OK"));
        box->setDefaultButton(ok);
        // With a single button, Enter and Esc both press OK.
        box->setEscapeButton(ok);
    }
    return box;
}

void showMessage(QWidget* parent, MessageKind kind, const QString& caption, const QString& text) {
    std::unique_ptr<QMessageBox> box(createMessageBox(parent, kind, caption, text));
    box->exec();
}

bool askYesNo(QWidget* parent, const QString& caption, const QString& text) {
    std::unique_ptr<QMessageBox> box(
        createMessageBox(parent, MessageKind::Question, caption, text, true));
    // The buttons were added as standard buttons, so exec returns their codes. Only Yes gives
    // true.
    return box->exec() == QMessageBox::Yes;
}

}  // namespace zentra::gridlib
