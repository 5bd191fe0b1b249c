/*
 * Draws the browser's icon sets in code. treeImages serves the group tree and gridImages serves
 * the grid cells. Each set is built once on its first call and indexed by the numbers the drawing
 * rules return, so the order of the entries is what the rest of the code relies on.
 */
#include "browser_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace zentra::catalogue {

namespace {

// A rounded badge with a letter: small, readable at 16 px, and free of outside image files.
QPixmap badge(QColor fill, QColor ink, const QString& letter, bool folder = false) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(fill.darker(140));
    p.setBrush(fill);
    if (folder) {
        QPainterPath path;
        path.moveTo(1.5, 4.5);
        path.lineTo(6.5, 4.5);
        path.lineTo(7.5, 2.5);
        path.lineTo(14.5, 2.5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        p.drawPath(path);
    } else {
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    }
    if (!letter.isEmpty()) {
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRect(0, 1, 16, 15), Qt::AlignCenter, letter);
    }
    return pm;
}

}  // namespace

// Nine entries, numbered 0..8. Built on the first call, and kept for the whole run.
const std::vector<QPixmap>& treeImages() {
    static const std::vector<QPixmap> images = {
        badge(QColor(240, 200, 90), Qt::black, {}, true),            // 0 group / product
        badge(QColor(90, 160, 90), Qt::white, QStringLiteral("К")),  // 1 in the basket / search
        badge(QColor(250, 210, 60), QColor(120, 80, 0), QStringLiteral("★")),  // 2 favourite
        badge(QColor(230, 80, 60), Qt::white, QStringLiteral("%")),  // 3 special offer / new
        badge(QColor(120, 120, 200), Qt::white, QStringLiteral("?")),
        badge(QColor(160, 160, 160), Qt::white, {}),
        badge(QColor(60, 140, 60), Qt::white, QStringLiteral("✓")),   // 6 basket line
        badge(QColor(70, 110, 190), Qt::white, QStringLiteral("Н")),  // 7 news
        badge(QColor(60, 170, 80), Qt::white, QStringLiteral("!")),   // 8 new products
    };
    return images;
}

// Seven entries, numbered 0..6; the numbers must agree with the grid icon numbers in the drawing
// rules.
const std::vector<QPixmap>& gridImages() {
    static const std::vector<QPixmap> images = {
        badge(QColor(225, 225, 225), Qt::black, {}),
        badge(QColor(60, 140, 60), Qt::white, QStringLiteral("К")),
        badge(QColor(200, 200, 200), QColor(90, 90, 90), QStringLiteral("–")),
        badge(QColor(255, 200, 40), QColor(120, 60, 0), QStringLiteral("N")),
        badge(QColor(250, 210, 60), QColor(120, 80, 0), QStringLiteral("★")),   // 4 favourite
        badge(QColor(60, 140, 60), QColor(255, 220, 80), QStringLiteral("★")),  // 5 in the basket
        badge(QColor(60, 140, 60), Qt::white, QStringLiteral("✓")),
    };
    return images;
}

}  // namespace zentra::catalogue
