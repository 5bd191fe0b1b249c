// The message boxes of both programs: the caption exactly as given and Russian button texts
// ("Да"/"Нет"), whatever the language of the Qt installation.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace zentra::gridlib {

enum class MessageKind { Information, Warning, Error, Question };

// A modal box with one "OK" button; "\r\n" and "\r" in `text` break lines.
void showMessage(QWidget* parent, MessageKind kind, const QString& caption, const QString& text);

// A modal yes/no question with the question icon; true only for "Да" (Esc answers "Нет").
bool askYesNo(QWidget* parent, const QString& caption, const QString& text);

// The box behind both, not yet shown (the caller owns it); `question` gives "Да"/"Нет".
QMessageBox* createMessageBox(QWidget* parent, MessageKind kind, const QString& caption,
                              const QString& text, bool question = false);

}  // namespace zentra::gridlib
