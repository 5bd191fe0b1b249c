// Lines of a cell text: split at line breaks and, with word wrap, broken at spaces to a width.
// One routine for the row heights of the model and for drawing, so both agree on the lines.
#pragma once

#include <string_view>
#include <vector>

#include "text_measurer.h"

namespace zentra::report {

// The lines of the text. A final line break opens no new line. With wrap, each source line is
// broken at spaces so that no line is wider than `width` (a word that does not fit alone is
// broken between characters; the spaces at a break are dropped, leading spaces of a source
// line stay). The views point into `text`.
std::vector<std::string_view> LayoutLines(std::string_view text, bool wrap, int width,
                                          ITextMeasurer& measurer, const TFontSpec& font);

}  // namespace zentra::report
