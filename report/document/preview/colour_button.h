// A colour drop-down button of our own: the button shows and applies its colour; the arrow
// opens automatic colour, a palette and "Другие цвета...". Colours are the document's
// Windows values (0x00BBGGRR).
#pragma once

#include <QToolButton>
#include <functional>
#include <vector>

#include "document/cell_format.h"

namespace zentra::report {

class TColourButton : public QToolButton {
    Q_OBJECT
  public:
    enum class EGlyph { Text, Fill, Frame };
    TColourButton(EGlyph glyph, TColor automatic, const QString& hint, QWidget* parent = nullptr);

    TColor Colour() const { return colour_; }
    // Shows the colour without applying it.
    void SetColour(TColor c);
    // Makes the colour the shown one and applies it (as a choice in the drop-down does).
    void Choose(TColor c);
    // Asks for a colour outside the palette (replaced by tests); false when cancelled.
    std::function<bool(TColor& chosen)> AskOtherColour;

    // The palette offered in the drop-down, row by row.
    static const std::vector<TColor>& Palette();

  signals:
    // The shown colour is to be applied to the selection.
    void Apply(zentra::report::TColor colour);

  private:
    void repaintIcon();
    EGlyph glyph_;
    TColor colour_;
    TColor automatic_;
};

}  // namespace zentra::report
