#include "qt_canvas.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "text/cp1251.h"

namespace zentra::report {

QColor ToQColor(TColor c) {
    const TRgb rgb = RgbOf(c);
    return QColor(rgb.R, rgb.G, rgb.B);
}

QString FromCp1251(std::string_view bytes) {
    return QString::fromStdU16String(text::cp1251ToUtf16(bytes));
}

QFont ToQFont(const std::string& name, double pixelSize, uint8_t style) {
    QFont f(FromCp1251(name));
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    f.setBold(style & kFontBold);
    f.setItalic(style & kFontItalic);
    f.setUnderline(style & kFontUnderline);
    f.setStrikeOut(style & kFontStrikeOut);
    return f;
}

static QRectF toQ(const TRectF& r) {
    return QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom));
}

void TQtCanvas::FillRect(const TRectF& r, TColor colour) {
    p_.fillRect(toQ(r), ToQColor(colour));
}

void TQtCanvas::HatchRect(const TRectF& r, TColor colour) {
    p_.fillRect(toQ(r), QBrush(ToQColor(colour), Qt::BDiagPattern));
}

void TQtCanvas::Line(double x1, double y1, double x2, double y2, TColor colour, double width,
                     ELineStyle style) {
    // Solid lines along the axes (all borders and grid lines) are filled rectangles: the
    // cheapest path on images and in PDF files alike.
    width = std::max(width, 1.0);  // a reduced preview still shows every line
    if (style == ELineStyle::Solid && (x1 == x2 || y1 == y2)) {
        const QRectF r =
            x1 == x2
                ? QRectF(x1 - width / 2, std::min(y1, y2), width, std::fabs(y2 - y1) + width / 2)
                : QRectF(std::min(x1, x2), y1 - width / 2, std::fabs(x2 - x1) + width / 2, width);
        p_.fillRect(r, ToQColor(colour));
        return;
    }
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    QPen pen(ToQColor(colour));
    pen.setWidthF(width);
    pen.setCosmetic(width <= 1.0);  // one device pixel on screen; paper lines keep their width
    pen.setStyle(styles[static_cast<int>(style)]);
    pen.setCapStyle(Qt::FlatCap);
    p_.setPen(pen);
    p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void TQtCanvas::useFont(const TCanvasFont& font) {
    if (haveFont_ && font == lastFont_) return;
    const QFont f = ToQFont(font.Name, font.PixelSize, font.Style);
    p_.setFont(f);
    metrics_.emplace(f, p_.device());
    lastFont_ = font;
    haveFont_ = true;
}

void TQtCanvas::Text(const TRectF& box, const TRectF& clip, std::string_view text,
                     const TCanvasFont& font, TColor colour, ETextAlign align) {
    useFont(font);
    p_.setPen(ToQColor(colour));
    // A box narrower than its text still shows the text from the aligned edge. Clipping costs
    // much on paper (a clip path per text), so it is set only when the text crosses the clip.
    const QString s = FromCp1251(text);
    const double w = metrics_->horizontalAdvance(s);
    const double x0 = align == ETextAlign::Left    ? box.Left
                      : align == ETextAlign::Right ? box.Right - w
                                                   : (box.Left + box.Right - w) / 2;
    const bool clipped = x0 < clip.Left || x0 + w > clip.Right || box.Top < clip.Top ||
                         box.Top + metrics_->height() > clip.Bottom;
    if (clipped) {
        p_.save();
        p_.setClipRect(toQ(clip), Qt::IntersectClip);
    }
    // Drawn at its baseline: the plain text path, without a text layout per call.
    p_.drawText(QPointF(x0, box.Top + metrics_->ascent()), s);
    if (clipped) p_.restore();
}

void TQtCanvas::RotatedText(const TRectF& area, std::string_view text, const TCanvasFont& font,
                            TColor colour, int angle) {
    QString s = FromCp1251(text);
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    p_.save();
    p_.setClipRect(toQ(area), Qt::IntersectClip);
    const QFont f = ToQFont(font.Name, font.PixelSize, font.Style);
    p_.setFont(f);
    haveFont_ = false;  // restored below with the painter's state
    p_.setPen(ToQColor(colour));
    const QFontMetricsF fm(f, p_.device());
    const double w = fm.horizontalAdvance(s);
    p_.translate(toQ(area).center());
    p_.rotate(-angle);
    p_.drawText(QPointF(-w / 2, -fm.height() / 2 + fm.ascent()), s);
    p_.restore();
}

// The painter's state is saved with the clip, so popping brings back the caller's clip.
void TQtCanvas::PushClip(const TRectF& r) {
    p_.save();
    p_.setClipRect(toQ(r), p_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    haveFont_ = false;
}
void TQtCanvas::PopClip() {
    p_.restore();
    haveFont_ = false;  // the restored state carries the font of the push
}

void TQtCanvas::Image(const TRectF& r, uint8_t, std::string_view bytes) {
    QImage img = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    // Metafiles have no Qt reader: their place is shown as a grey box.
    if (img.isNull())
        p_.fillRect(toQ(r), ToQColor(kObjectColour));
    else
        p_.drawImage(toQ(r), img);
}

const TQtTextMeasurer::Metrics& TQtTextMeasurer::metricsOf(const TFontSpec& face) {
    auto key = std::make_tuple(face.Name, face.Size, static_cast<int>(face.Style));
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        QFont f = ToQFont(face.Name, face.Size * 96.0 / 72.0, face.Style);
        it = fonts_.emplace(key, Metrics{f, QFontMetricsF(f)}).first;
    }
    return it->second;
}

int TQtTextMeasurer::TextWidth(const TFontSpec& font, std::string_view text) {
    return static_cast<int>(std::ceil(metricsOf(font).metrics.horizontalAdvance(FromCp1251(text))));
}

int TQtTextMeasurer::LineHeight(const TFontSpec& font) {
    return static_cast<int>(std::ceil(metricsOf(font).metrics.height()));
}

}  // namespace zentra::report
