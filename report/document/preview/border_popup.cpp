/*
 * Builds the borders drop-down: a top-level popup frame with three exclusive line-style buttons in
 * its first row and seven edge buttons in its second. Open seeds the edge value from the current
 * cell's frames and resets the style to thin. Each edge click ORs that edge into the value and
 * reports it through OnApply in Edges mode, and the popup stays up. All and None close the popup
 * and report edges 0 with their own mode. Button icons come from BorderIcon and a local
 * line-sample painter.
 */
#include "border_popup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QPainter>
#include <QToolButton>

namespace zentra::report {

// Draws an 18×18 preview. A dotted grey square split into four by a centre cross is drawn first,
// then each edge present in frames as a solid black line over it, so frames 0 yields only the grey
// guide. With inner set, the centre cross is redrawn solid, giving the all-borders look.
QIcon BorderIcon(uint32_t frames, bool inner) {
    QPixmap pm(18, 18);
    pm.fill(Qt::white);
    QPainter p(&pm);
    QPen light(Qt::gray, 1, Qt::DotLine);
    p.setPen(light);
    p.drawRect(2, 2, 13, 13);
    p.drawLine(9, 2, 9, 15);
    p.drawLine(2, 9, 15, 9);
    p.setPen(QPen(Qt::black, 1));
    if (EdgeStyle(frames, EEdge::Left)) p.drawLine(2, 2, 2, 15);
    if (EdgeStyle(frames, EEdge::Top)) p.drawLine(2, 2, 15, 2);
    if (EdgeStyle(frames, EEdge::Right)) p.drawLine(15, 2, 15, 15);
    if (EdgeStyle(frames, EEdge::Bottom)) p.drawLine(2, 15, 15, 15);
    if (inner) {
        p.drawLine(9, 2, 9, 15);
        p.drawLine(2, 9, 15, 9);
    }
    return QIcon(pm);
}

namespace {

// A line sample for the style buttons.
QIcon LineIcon(uint8_t style) {
    QPixmap pm(36, 12);
    pm.fill(Qt::white);
    QPainter p(&pm);
    // Thick samples are 3 px wide and dotted ones use a dot pattern; any other style value gives a
    // 1 px solid line, as for thin.
    QPen pen(Qt::black, style == kLineThick ? 3 : 1,
             style == kLineDotted ? Qt::DotLine : Qt::SolidLine);
    p.setPen(pen);
    p.drawLine(2, 6, 33, 6);
    return QIcon(pm);
}

}  // namespace

// Qt::Popup makes the frame a top-level window even with a parent, so Open must place it in global
// coordinates.
TBorderPopup::TBorderPopup(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    // A QButtonGroup is exclusive by default, so checking one style unchecks the others, and only
    // the newly checked button's toggled(true) sets style_.
    auto* styles = new QButtonGroup(this);
    auto styleButton = [&](const QString& hint, uint8_t style) {
        QToolButton* b = makeButton(hint, LineIcon(style));
        b->setIconSize(QSize(36, 12));
        b->setCheckable(true);
        styles->addButton(b);
        // style is captured by value because the helper's parameters end with the constructor
        // while the slot lives on.
        connect(b, &QToolButton::toggled, this, [this, style](bool on) {
            if (on) style_ = style;
        });
        return b;
    };
    Thin = styleButton(QStringLiteral("Тонкая линия"), kLineThin);
    Thick = styleButton(QStringLiteral("Толстая линия"), kLineThick);
    Dotted = styleButton(QStringLiteral("Пунктирная линия"), kLineDotted);
    // Each style button spans two of the six grid columns of row 0; row 1 below holds the seven
    // edge buttons, one per column.
    grid->addWidget(Thin, 0, 0, 1, 2);
    grid->addWidget(Thick, 0, 2, 1, 2);
    grid->addWidget(Dotted, 0, 4, 1, 2);

    auto edgeButton = [&](const QString& hint, uint32_t bits) {
        QToolButton* b = makeButton(hint, BorderIcon(bits));
        // bits is copied into the slot, so each button keeps its own edge mask.
        connect(b, &QToolButton::clicked, this, [this, bits] { addEdge(bits); });
        return b;
    };
    Top = edgeButton(QStringLiteral("Верхняя граница"), EdgeThinBit(EEdge::Top));
    Bottom = edgeButton(QStringLiteral("Нижняя граница"), EdgeThinBit(EEdge::Bottom));
    Left = edgeButton(QStringLiteral("Левая граница"), EdgeThinBit(EEdge::Left));
    Right = edgeButton(QStringLiteral("Правая граница"), EdgeThinBit(EEdge::Right));
    Outline = edgeButton(QStringLiteral("Внешние границы"), kOutlineThinBits);
    All = makeButton(QStringLiteral("Все границы"), BorderIcon(kOutlineThinBits, true));
    None = makeButton(QStringLiteral("Нет границ"), BorderIcon(0));
    // All and None ignore the accumulated value and send edges 0, so the mode alone tells the
    // receiver what to do; the popup closes before the callback runs.
    connect(All, &QToolButton::clicked, this, [this] {
        close();
        if (OnApply) OnApply(0, style_, EBorderApply::All);
    });
    connect(None, &QToolButton::clicked, this, [this] {
        close();
        if (OnApply) OnApply(0, style_, EBorderApply::None);
    });
    int col = 0;
    for (QToolButton* b : {Top, Bottom, Left, Right, Outline, All, None})
        grid->addWidget(b, 1, col++);
}

QToolButton* TBorderPopup::makeButton(const QString& hint, const QIcon& icon) {
    auto* b = new QToolButton(this);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setIcon(icon);
    b->setAutoRaise(true);
    return b;
}

void TBorderPopup::Open(QWidget* anchor, uint32_t currentFrames) {
    // Seeding value_ with the cell's frames makes later edge clicks add to the borders it already
    // has: with Top present, clicking Left sends Top|Left.
    value_ = currentFrames;
    style_ = kLineThin;
    // Checking Thin also unchecks any style left checked from the previous opening and sets style_
    // through its toggled slot.
    Thin->setChecked(true);
    // The popup's top-left goes to the anchor's bottom-left corner mapped to screen coordinates;
    // without an anchor it keeps its current position.
    if (anchor) move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    show();
    setFocus();
}

// An edge adds its thin bit to the value built from the current cell, then applies; the popup
// stays up so that further edges can be added, and closes when it loses the focus.
void TBorderPopup::addEdge(uint32_t bits) {
    // Bits only accumulate here; value_ goes back to the cell's frames only at the next Open.
    value_ |= bits;
    if (OnApply) OnApply(value_, style_, EBorderApply::Edges);
}

}  // namespace zentra::report
