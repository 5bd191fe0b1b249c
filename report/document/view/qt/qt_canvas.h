// The QPainter backend of the drawing canvas, and Qt's font metrics as the text measurer. One
// backend for the sheet on screen, the page preview, printers and PDF files.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "document/text_measurer.h"
#include "document/view/canvas.h"

class QPainter;

namespace zentra::report {

// A 0x00BBGGRR colour as Qt's colour.
QColor ToQColor(TColor c);
// cp1251 bytes as a Qt string.
QString FromCp1251(std::string_view bytes);
// The Qt font of a canvas font (the grid keeps names upper-cased; fontconfig matches them
// case-blind and maps "Arial" and "Times New Roman" to metric-compatible fonts).
QFont ToQFont(const std::string& name, double pixelSize, uint8_t style);

class TQtCanvas : public ICanvas {
  public:
    explicit TQtCanvas(QPainter& painter);
    void FillRect(const TRectF& r, TColor colour) override;
    void HatchRect(const TRectF& r, TColor colour) override;
    void Line(double x1, double y1, double x2, double y2, TColor colour, double width,
              ELineStyle style) override;
    void Text(const TRectF& box, const TRectF& clip, std::string_view text, const TCanvasFont& font,
              TColor colour, ETextAlign align) override;
    void RotatedText(const TRectF& area, std::string_view text, const TCanvasFont& font,
                     TColor colour, int angle) override;
    void Image(const TRectF& r, uint8_t kind, std::string_view bytes) override;
    void PushClip(const TRectF& r) override;
    void PopClip() override;

  private:
    // Sets the painter's font when it differs from the last one set.
    void useFont(const TCanvasFont& font);
    QPainter& p_;
    std::optional<QFontMetricsF> metrics_;  // of the last font, on the painter's device
    TCanvasFont lastFont_;
    bool haveFont_ = false;
    bool raster_;  // an image or the screen: laid-out texts are kept from paint to paint
};

// Hashing of texts that finds std::string keys by std::string_view without a copy.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Widths and line heights of texts at 100 % zoom (a sheet pixel is 1/96 inch).
class TQtTextMeasurer : public ITextMeasurer {
  public:
    int TextWidth(const TFontSpec& font, std::string_view text) override;
    int LineHeight(const TFontSpec& font) override;

  private:
    struct Metrics {
        QFont font;
        QFontMetricsF metrics;
        // Widths of texts already measured: shaping a text costs far more than a look-up, and
        // a sheet repeats its texts from paint to paint.
        std::unordered_map<std::string, int, TextHash, std::equal_to<>> widths;
    };
    Metrics& metricsOf(const TFontSpec& face);
    std::map<std::tuple<std::string, int, int>, Metrics> fonts_;
    TFontSpec lastFace_;  // the face of the last look-up, most often asked again
    Metrics* last_ = nullptr;
};

}  // namespace zentra::report
