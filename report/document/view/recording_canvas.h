// A canvas that records every call, for tests of the painters.
#pragma once

#include <vector>

#include "canvas.h"

namespace zentra::report {

// One recorded canvas call. A kind fills only the fields its call supplies; the rest keep their
// defaults.
struct TCanvasOp {
    enum Kind { Fill, Hatch, Line, Text, RotatedText, Image, Clip } kind;
    TRectF rect;  // Fill, Hatch, Image: the rectangle; Text: the box; RotatedText: the area;
                  // Line: (x1, y1, x2, y2); Clip: the limit (width -1: popped)
    TRectF clip;
    std::string text;
    TCanvasFont font;
    TColor colour = 0;
    double width = 0;
    ELineStyle style = ELineStyle::Solid;
    ETextAlign align = ETextAlign::Left;
    int angle = 0;
};

class TRecordingCanvas : public ICanvas {
  public:
    std::vector<TCanvasOp> Ops;

    void FillRect(const TRectF& r, TColor colour) override {
        // Aggregate order is kind, rect, clip, text, font, colour, then width and style; unnamed
        // fields keep their defaults.
        Ops.push_back({TCanvasOp::Fill, r, {}, {}, {}, colour});
    }
    void HatchRect(const TRectF& r, TColor colour) override {
        Ops.push_back({TCanvasOp::Hatch, r, {}, {}, {}, colour});
    }
    void Line(double x1, double y1, double x2, double y2, TColor colour, double width,
              ELineStyle style) override {
        Ops.push_back({TCanvasOp::Line, {x1, y1, x2, y2}, {}, {}, {}, colour, width, style});
    }
    void Text(const TRectF& box, const TRectF& clip, std::string_view text, const TCanvasFont& font,
              TColor colour, ETextAlign align) override {
        TCanvasOp op{TCanvasOp::Text, box, clip, std::string(text), font, colour};
        // Alignment is set afterwards because it comes after width and style in field order.
        op.align = align;
        Ops.push_back(op);
    }
    void RotatedText(const TRectF& area, std::string_view text, const TCanvasFont& font,
                     TColor colour, int angle) override {
        // The area is copied into clip as well, so tests reading clip see the rotated text's area.
        TCanvasOp op{TCanvasOp::RotatedText, area, area, std::string(text), font, colour};
        op.angle = angle;
        Ops.push_back(op);
    }
    void Image(const TRectF& r, uint8_t kind, std::string_view bytes) override {
        TCanvasOp op{TCanvasOp::Image, r, {}, std::string(bytes)};
        // The image kind is kept in width and its bytes in text.
        op.width = kind;
        Ops.push_back(op);
    }

    void PushClip(const TRectF& r) override { Ops.push_back({TCanvasOp::Clip, r}); }
    void PopClip() override {
        TCanvasOp op{TCanvasOp::Clip, {}};
        // A pushed clip keeps width 0, so width -1 alone tells a pop from a push.
        op.width = -1;
        Ops.push_back(op);
    }

    // The recorded calls of one kind.
    std::vector<TCanvasOp> OfKind(TCanvasOp::Kind k) const {
        // Matching calls are copied in recording order.
        std::vector<TCanvasOp> out;
        for (const TCanvasOp& op : Ops)
            if (op.kind == k) out.push_back(op);
        return out;
    }
};

}  // namespace zentra::report
