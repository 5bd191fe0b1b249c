// The small drawing surface the cell painter draws through, so one painter serves the sheet on
// screen, the page preview, the printer and PDF files (a QPainter backend), and tests (a
// recording backend). Coordinates are device pixels; texts are cp1251.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/cell_format.h"

namespace zentra::report {

struct TRectF {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
    bool operator==(const TRectF&) const = default;
};

enum class ELineStyle { Solid, Dash, Dot, DashDot, DashDotDot };

// A font on the device: upper-case name as the grid keeps it, size in device pixels.
struct TCanvasFont {
    std::string Name;
    double PixelSize = 12;
    uint8_t Style = 0;  // kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut
    bool operator==(const TCanvasFont&) const = default;
};

// Horizontal placement of one line of text in its box.
enum class ETextAlign { Left, Right, Centre };

class ICanvas {
  public:
    virtual ~ICanvas() = default;
    virtual void FillRect(const TRectF& r, TColor colour) = 0;
    // Diagonal hatching over the rectangle in the colour.
    virtual void HatchRect(const TRectF& r, TColor colour) = 0;
    virtual void Line(double x1, double y1, double x2, double y2, TColor colour, double width,
                      ELineStyle style) = 0;
    // One line of text placed in its box by the alignment, clipped to `clip`.
    virtual void Text(const TRectF& box, const TRectF& clip, std::string_view text,
                      const TCanvasFont& font, TColor colour, ETextAlign align) = 0;
    // Text rotated counter-clockwise by `angle` degrees about the centre of the area, clipped
    // to it.
    virtual void RotatedText(const TRectF& area, std::string_view text, const TCanvasFont& font,
                             TColor colour, int angle) = 0;
    // A picture (BMP, ICO, EMF or WMF bytes) stretched over the rectangle.
    virtual void Image(const TRectF& r, uint8_t kind, std::string_view bytes) = 0;
    // Limits later drawing to the rectangle (within any limit already set) until PopClip.
    virtual void PushClip(const TRectF& r) = 0;
    virtual void PopClip() = 0;
};

// The red, green and blue parts of a colour kept as 0x00BBGGRR.
struct TRgb {
    int R, G, B;
};
inline TRgb RgbOf(TColor c) {
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
            static_cast<int>((c >> 16) & 0xFF)};
}
// Red, green and blue (0..255 each) as a 0x00BBGGRR colour.
inline TColor ColorOf(int r, int g, int b) {
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// Colours of the view and the pages (0x00BBGGRR).
inline constexpr TColor kWhite = 0xFFFFFF;
inline constexpr TColor kGridLineColour = 0xC0C0C0;
inline constexpr TColor kPageEdgeColour = 0x0000FF;
inline constexpr TColor kErrorMarkColour = 0x0000FF;
inline constexpr TColor kSelectionColour = 0xFFAF66;
inline constexpr TColor kValueRefHatch = 0x0080FF;
inline constexpr TColor kFormulaHatch = 0xF0CAA6;
inline constexpr TColor kObjectColour = 0xC0C0C0;

}  // namespace zentra::report
