// Display texts of cells: a cell's raw text passed through its data format (numeric pictures
// and date pictures). Shared by the sheet view, printed pages and exports. Texts are cp1251.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/format_settings.h"

namespace zentra::report {

// What a cell shows: the text, and whether formatting failed (the cell then gets the error mark).
struct TDisplayText {
    std::string Text;
    bool Failed = false;
};

// "# Формат #", the display text of a cell whose data format cannot be applied (cp1251).
const std::string& DataFormatErrorText();

// The cell's display text. rawData: the grid shows raw texts (no formatting at all).
TDisplayText FormatCellText(std::string_view text, std::string_view dataFormat, bool rawData,
                            const text::FormatSettings& fs);

// A value formatted with a numeric picture of up to three sections; nullopt when it cannot be.
std::optional<std::string> FormatNumberPicture(double value, std::string_view picture,
                                               const text::FormatSettings& fs);

// A date and time formatted with a date picture; names and separators come from fs.
std::string FormatDatePicture(const text::DateTime& dt, std::string_view picture,
                              const text::FormatSettings& fs);

// True when the picture holds a date or time code (d, m, y, h, ampm, z outside quotes).
bool IsDatePicture(std::string_view picture);

}  // namespace zentra::report
