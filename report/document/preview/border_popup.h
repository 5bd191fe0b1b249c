// The "Границы" popup: a small borderless window under its button with three line styles and
// the edge, outline, all-borders and no-borders buttons. It closes when it loses the focus.
#pragma once

#include <QFrame>
#include <functional>

#include "document/view/format_commands.h"

class QToolButton;

namespace zentra::report {

class TBorderPopup : public QFrame {
    Q_OBJECT
  public:
    explicit TBorderPopup(QWidget* parent = nullptr);

    // Opens under `anchor` with the current cell's borders; thin is preselected each time.
    void Open(QWidget* anchor, uint32_t currentFrames);
    uint8_t LineStyle() const { return style_; }
    uint32_t Value() const { return value_; }

    // Buttons, for tests and for the window's look.
    QToolButton *Thin, *Thick, *Dotted;
    QToolButton *Top, *Bottom, *Left, *Right, *Outline, *All, *None;

    // Carries the choice to the selection: edges value, style, how.
    std::function<void(uint32_t, uint8_t, EBorderApply)> OnApply;

  private:
    void addEdge(uint32_t bits);
    QToolButton* makeButton(const QString& hint, const QIcon& icon);
    uint8_t style_ = kLineThin;
    uint32_t value_ = 0;
};

// The icon of a border button: a square with the given edges drawn (bits as in a cell's frames).
QIcon BorderIcon(uint32_t frames, bool inner = false);

}  // namespace zentra::report
