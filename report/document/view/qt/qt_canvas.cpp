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
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    QPen pen(ToQColor(colour));
    pen.setWidthF(width);
    pen.setStyle(styles[static_cast<int>(style)]);
    pen.setCapStyle(Qt::FlatCap);
    p_.setPen(pen);
    p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void TQtCanvas::Text(const TRectF& box, const TRectF& clip, std::string_view text,
                     const TCanvasFont& font, TColor colour, ETextAlign align) {
    p_.save();
    p_.setClipRect(toQ(clip), Qt::IntersectClip);
    p_.setFont(ToQFont(font.Name, font.PixelSize, font.Style));
    p_.setPen(ToQColor(colour));
    const int h = align == ETextAlign::Right    ? Qt::AlignRight
                  : align == ETextAlign::Centre ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
    // A box narrower than its text still shows the text from the aligned edge.
    p_.drawText(toQ(box), h | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                FromCp1251(text));
    p_.restore();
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
    p_.setPen(ToQColor(colour));
    const QFontMetricsF fm(f, p_.device());
    const double w = fm.horizontalAdvance(s);
    p_.translate(toQ(area).center());
    p_.rotate(-angle);
    p_.drawText(QPointF(-w / 2, -fm.height() / 2 + fm.ascent()), s);
    p_.restore();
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

const QFont& TQtTextMeasurer::fontOf(const TFontSpec& spec) {
    auto key = std::make_tuple(spec.Name, spec.Size, static_cast<int>(spec.Style));
    auto it = fonts_.find(key);
    if (it == fonts_.end())
        it = fonts_.emplace(key, ToQFont(spec.Name, spec.Size * 96.0 / 72.0, spec.Style)).first;
    return it->second;
}

int TQtTextMeasurer::TextWidth(const TFontSpec& font, std::string_view text) {
    return static_cast<int>(
        std::ceil(QFontMetricsF(fontOf(font)).horizontalAdvance(FromCp1251(text))));
}

int TQtTextMeasurer::LineHeight(const TFontSpec& font) {
    return static_cast<int>(std::ceil(QFontMetricsF(fontOf(font)).height()));
}

}  // namespace zentra::report
