/*
 * Turns a CellStyle from the drawing rules into the colours, font, picture and text of a grid
 * CellLook.
 */
#include "cell_look.h"

namespace zentra::catalogue {

// Bold and strike-out are always overwritten. The background stays as it was for Unchanged, the
// picture only changes when icon is 0 or more, and the text only when the style carries one, so
// otherwise the grid's own values remain.
void applyCellStyle(const CellStyle& s, grid::CellLook& look) {
    switch (s.background) {
        case CellBackground::NewProduct:
            look.background = QColor(255, 253, 232);
            break;
        case CellBackground::Window:
            look.background = grid::colors::kWindow;
            break;
        case CellBackground::Unchanged:
            break;
    }
    switch (s.color) {
        case CellTextColor::WindowText:
            look.textColor = Qt::black;
            break;
        case CellTextColor::Grey:
            look.textColor = QColor(128, 128, 128);
            break;
        case CellTextColor::Red:
            look.textColor = Qt::red;
            break;
        case CellTextColor::Blue:
            look.textColor = Qt::blue;
            break;
    }
    look.font.setBold(s.bold);
    look.font.setStrikeOut(s.strikeOut);
    if (s.icon >= 0) look.imageIndex = s.icon;
    if (s.text) look.text = QString::fromUtf8(s.text->data(), static_cast<int>(s.text->size()));
}

}  // namespace zentra::catalogue
