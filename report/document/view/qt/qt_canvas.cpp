#include "qt_canvas.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>
#include <cmath>
#include <unordered_map>

#include "text/cp1251.h"

namespace zentra::report {

namespace {
// Texts remembered per font by the measurer and the screen text cache.
constexpr size_t kMaxCachedTexts = 20000;

// The cache key of a text in a canvas font.
const std::string& TextKey(const TCanvasFont& font, std::string_view text) {
    thread_local std::string key;  // reused: no allocation for a text seen before
    key.clear();
    key.append(font.Name).append(1, '\x01');
    key.append(reinterpret_cast<const char*>(&font.PixelSize), sizeof font.PixelSize);
    key.append(1, static_cast<char>(font.Style)).append(1, '\x01').append(text);
    return key;
}

// A text shaped once for paper (printers, PDF files): its glyphs and width. Pages repeat their
// texts (headers on every page, recurring values), and shaping each again cost most of a page.
struct TPaperText {
    QList<QGlyphRun> runs;
    double width = 0;
};
const TPaperText& PaperTextOf(const TCanvasFont& font, std::string_view text) {
    thread_local std::unordered_map<std::string, TPaperText, TextHash, std::equal_to<>> cache;
    const std::string& key = TextKey(font, text);
    auto it = cache.find(std::string_view(key));
    if (it != cache.end()) return it->second;
    if (cache.size() >= kMaxCachedTexts) cache.clear();  // bounded: start over
    QTextLayout layout(FromCp1251(text), ToQFont(font.Name, font.PixelSize, font.Style));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    TPaperText laid;
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);  // one line however long: the caller clips
        line.setPosition(QPointF(0, 0));
        laid.width = line.naturalTextWidth();
    }
    layout.endLayout();
    laid.runs = layout.glyphRuns();
    return cache.emplace(key, std::move(laid)).first->second;
}

// Texts laid out once for the screen, by font and text. The sheet repaints the same texts on
// every change and scroll; shaping them again each time was most of a paint's cost.
QStaticText& StaticTextOf(const TCanvasFont& font, std::string_view text) {
    thread_local std::unordered_map<std::string, QStaticText, TextHash, std::equal_to<>> cache;
    const std::string& key = TextKey(font, text);
    auto it = cache.find(std::string_view(key));
    if (it != cache.end()) return it->second;
    if (cache.size() >= kMaxCachedTexts) cache.clear();  // bounded: start over
    QStaticText st(FromCp1251(text));
    st.setTextFormat(Qt::PlainText);
    st.prepare(QTransform(), ToQFont(font.Name, font.PixelSize, font.Style));
    return cache.emplace(key, std::move(st)).first->second;
}

}  // namespace

TQtCanvas::TQtCanvas(QPainter& painter)
    : p_(painter),
      raster_(painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster) {}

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
    QStaticText* laidOut = raster_ ? &StaticTextOf(font, text) : nullptr;
    const TPaperText* shaped = raster_ ? nullptr : &PaperTextOf(font, text);
    const double w = laidOut ? laidOut->size().width() : shaped->width;
    const double x0 = align == ETextAlign::Left    ? box.Left
                      : align == ETextAlign::Right ? box.Right - w
                                                   : (box.Left + box.Right - w) / 2;
    const bool clipped = x0 < clip.Left || x0 + w > clip.Right || box.Top < clip.Top ||
                         box.Top + metrics_->height() > clip.Bottom;
    if (clipped) {
        p_.save();
        p_.setClipRect(toQ(clip), Qt::IntersectClip);
    }
    // Both kinds are placed by their top-left corner (glyph positions hold the ascent).
    if (laidOut) {
        p_.drawStaticText(QPointF(x0, box.Top), *laidOut);
    } else {
        for (const QGlyphRun& run : shaped->runs)
            p_.drawGlyphRun(QPointF(x0, box.Top), run);
    }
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

TQtTextMeasurer::Metrics& TQtTextMeasurer::metricsOf(const TFontSpec& face) {
    if (last_ && face.Size == lastFace_.Size && face.Style == lastFace_.Style &&
        face.Name == lastFace_.Name)
        return *last_;
    auto key = std::make_tuple(face.Name, face.Size, static_cast<int>(face.Style));
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        QFont f = ToQFont(face.Name, face.Size * 96.0 / 72.0, face.Style);
        it = fonts_.emplace(key, Metrics{f, QFontMetricsF(f), {}}).first;
    }
    lastFace_ = face;
    last_ = &it->second;  // std::map keeps its elements in place
    return it->second;
}

int TQtTextMeasurer::TextWidth(const TFontSpec& font, std::string_view text) {
    Metrics& m = metricsOf(font);
    if (auto it = m.widths.find(text); it != m.widths.end()) return it->second;
    if (m.widths.size() >= kMaxCachedTexts) m.widths.clear();  // bounded: start over
    const int w = static_cast<int>(std::ceil(m.metrics.horizontalAdvance(FromCp1251(text))));
    m.widths.emplace(std::string(text), w);
    return w;
}

int TQtTextMeasurer::LineHeight(const TFontSpec& font) {
    return static_cast<int>(std::ceil(metricsOf(font).metrics.height()));
}

}  // namespace zentra::report
