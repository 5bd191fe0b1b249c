/*
 * Implements a split colour button. Clicking the body emits Apply with the colour it shows, while
 * the arrow opens a menu holding an automatic choice, a fixed palette grid and a dialog for other
 * colours. Every menu choice closes the menu and goes through Choose, which updates the shown
 * colour and emits Apply. SetColour only changes what is shown. Each change repaints the icon as a
 * glyph for the target over a strip of the colour.
 */
#include "colour_button.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "document/view/qt/qt_canvas.h"

namespace zentra::report {

namespace {

// Windows value of a Qt colour.
TColor FromQColor(const QColor& c) {
    // Red fills the low byte, green the next and blue the third, so QColor(255, 128, 0) gives
    // 0x0080FF; alpha is dropped.
    return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) |
           (static_cast<TColor>(c.blue()) << 16);
}

}  // namespace

// Eight columns of the usual office colours, blacks to whites.
const std::vector<TColor>& TColourButton::Palette() {
    // The table is built once on the first call and shared by every button; its 40 entries are
    // read as five rows of eight by the grid in the constructor.
    static const std::vector<TColor> colours = {
        0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333,
        0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080,
        0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33, 0xFF6633, 0x800080, 0x999999,
        0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0,
        0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF,
    };
    return colours;
}

TColourButton::TColourButton(EGlyph glyph, TColor automatic, const QString& hint, QWidget* parent)
    : QToolButton(parent), glyph_(glyph), colour_(automatic), automatic_(automatic) {
    setToolTip(hint);
    // MenuButtonPopup splits the button: its body emits clicked, and its arrow opens the menu.
    setPopupMode(QToolButton::MenuButtonPopup);
    // The default asker opens the colour dialog seeded with the shown colour. An invalid result,
    // as on cancel, returns false and leaves chosen untouched.
    AskOtherColour = [this](TColor& chosen) {
        const QColor c = QColorDialog::getColor(ToQColor(colour_), this);
        if (!c.isValid()) return false;
        chosen = FromQColor(c);
        return true;
    };
    // The whole panel sits in one QWidgetAction, so the menu shows the custom widget instead of
    // plain action rows; the panel is parented to the menu and is destroyed with it.
    auto* menu = new QMenu(this);
    auto* panel = new QWidget(menu);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 4, 4, 4);
    auto* automaticButton = new QPushButton(QStringLiteral("Автоматически"), panel);
    automaticButton->setFlat(true);
    column->addWidget(automaticButton);
    // The automatic colour is the one given at construction, which is also the starting colour.
    connect(automaticButton, &QPushButton::clicked, this, [this, menu] {
        menu->close();
        Choose(automatic_);
    });
    auto* swatches = new QGridLayout;
    swatches->setSpacing(2);
    const auto& colours = Palette();
    // Swatch i goes to row i / 8, column i % 8: entry 13 lands in row 1, column 5.
    for (size_t i = 0; i < colours.size(); ++i) {
        auto* b = new QToolButton(panel);
        b->setFixedSize(18, 18);
        b->setAutoRaise(true);
        QPixmap swatch(12, 12);
        swatch.fill(ToQColor(colours[i]));
        {
            // The painter is scoped so that it ends before the pixmap is turned into the icon.
            QPainter p(&swatch);
            p.setPen(Qt::gray);
            p.drawRect(0, 0, 11, 11);
        }
        b->setIcon(QIcon(swatch));
        const TColor c = colours[i];
        connect(b, &QToolButton::clicked, this, [this, menu, c] {
            menu->close();
            Choose(c);
        });
        swatches->addWidget(b, static_cast<int>(i / 8), static_cast<int>(i % 8));
    }
    column->addLayout(swatches);
    auto* other = new QPushButton(QStringLiteral("Другие цвета..."), panel);
    other->setFlat(true);
    column->addWidget(other);
    connect(other, &QPushButton::clicked, this, [this, menu] {
        menu->close();
        // The dialog starts from the shown colour, and nothing is applied unless an asker exists
        // and reports a choice.
        TColor c = colour_;
        if (AskOtherColour && AskOtherColour(c)) Choose(c);
    });
    auto* holder = new QWidgetAction(menu);
    holder->setDefaultWidget(panel);
    menu->addAction(holder);
    setMenu(menu);
    // A plain click applies the colour already shown, without opening the menu.
    connect(this, &QToolButton::clicked, this, [this] { emit Apply(colour_); });
    repaintIcon();
}

void TColourButton::SetColour(TColor c) {
    // An unchanged colour skips the repaint.
    if (c == colour_) return;
    colour_ = c;
    repaintIcon();
}

void TColourButton::Choose(TColor c) {
    SetColour(c);
    // Apply is emitted even when SetColour returned early, so picking the shown colour again still
    // applies it to the selection.
    emit Apply(colour_);
}

// A glyph for what the button colours, over a strip of the shown colour.
void TColourButton::repaintIcon() {
    // The 20×20 pixmap starts transparent; the glyph occupies roughly the top 15 rows and the
    // colour strip rows 15 to 18.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Antialiasing stays off so one-pixel lines fall on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor c = ToQColor(colour_);
    switch (glyph_) {
        case EGlyph::Text: {
            QFont f(QStringLiteral("Arial"));
            f.setPixelSize(13);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(QRect(0, 0, 20, 15), Qt::AlignCenter, QStringLiteral("A"));
            break;
        }
        case EGlyph::Fill:
            p.setPen(Qt::black);
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(QPolygon({{10, 1}, {17, 8}, {10, 14}, {3, 8}}));
            p.drawLine(10, 1, 10, 6);
            break;
        case EGlyph::Frame:
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawRect(3, 1, 13, 12);
            p.setPen(Qt::black);
            p.drawLine(3, 1, 16, 1);
            break;
    }
    // The strip is filled with the colour and outlined in grey, so white or very light colours
    // still show a bounded strip.
    p.fillRect(QRect(1, 15, 18, 4), c);
    p.setPen(Qt::gray);
    p.drawRect(QRect(1, 15, 17, 3));
    setIcon(QIcon(pm));
}

}  // namespace zentra::report
