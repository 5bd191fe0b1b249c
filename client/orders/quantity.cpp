#include "quantity.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "text/format_settings.h"

namespace zentra::orders {

namespace {
// Blanks and tabs, as a person leaves them around a typed number.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

// Whole number or nothing: trimmed, sign, digits, 32-bit range.
std::optional<int> parseWholeNumberStrict(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 11) return std::nullopt;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

// Whole number with 0 as the fallback.
int parseWholeNumber(std::string_view text) {
    return parseWholeNumberStrict(text).value_or(0);
}

// Add mode turns an empty basket line into a proposal of one piece.
QuantityEditor::QuantityEditor(int quantity, bool addMode, double price) : price_(price) {
    if (addMode && quantity == 0) quantity = 1;
    text_ = std::to_string(quantity);
}

// The price as the dialog shows it.
std::string QuantityEditor::priceText() const {
    return text::FormatSettings::russian().formatFixed(price_, 2);
}

// Amount of the typed quantity (0 when the text is not a number).
std::string QuantityEditor::amountText() const {
    return text::FormatSettings::russian().formatFixed(value() * price_, 2);
}

// One more piece; the field keeps a whole number.
void QuantityEditor::up() {
    int v = value();
    if (v < std::numeric_limits<int32_t>::max()) ++v;
    text_ = std::to_string(v);
}

// One piece less, never below zero.
void QuantityEditor::down() {
    int v = value();
    if (v > 0) text_ = std::to_string(v - 1);
}

}  // namespace zentra::orders
