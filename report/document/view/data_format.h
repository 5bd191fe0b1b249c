// Display texts of cells: a cell's raw text passed through its data format (numeric pictures
// and date pictures). Shared by the sheet view, printed pages and exports. Texts are cp1251.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Display texts already computed, by data format and text, for a painter that shows the same
// cells again and again (the sheet view). Bounded; starts over for other format settings.
class TDisplayTextCache {
  public:
    // FormatCellText's answer, kept until the cache fills or the settings change.
    const TDisplayText& Get(std::string_view text, std::string_view dataFormat, bool rawData,
                            const text::FormatSettings& fs);

  private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    const text::FormatSettings* fs_ = nullptr;
    std::unordered_map<std::string, TDisplayText, Hash, std::equal_to<>> map_;
    std::string key_;    // reused: no allocation for a text seen before
    TDisplayText last_;  // answers that are not kept
};

// A value formatted with a numeric picture of up to three sections; nullopt when it cannot be.
std::optional<std::string> FormatNumberPicture(double value, std::string_view picture,
                                               const text::FormatSettings& fs);

// A date and time formatted with a date picture; names and separators come from fs.
std::string FormatDatePicture(const text::DateTime& dt, std::string_view picture,
                              const text::FormatSettings& fs);

// True when the picture holds a date or time code (d, m, y, h, ampm, z outside quotes).
bool IsDatePicture(std::string_view picture);

}  // namespace zentra::report
