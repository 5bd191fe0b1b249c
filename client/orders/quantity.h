// The basket's whole numbers: one parser for every quantity typed or imported, and the model
// of the quantity dialog (TfAddToBasket) that the Qt window only shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentra::orders {

// Blanks around it trimmed, an optional sign, decimal digits only, within 32 bits; nullopt
// otherwise ("2.5", "x", "" and "99999999999" are not whole numbers).
std::optional<int> parseWholeNumberStrict(std::string_view text);
// The same with 0 for everything that is not a whole number.
int parseWholeNumber(std::string_view text);

// The quantity dialog without its window: price and amount texts, up/down, OK state, result.
class QuantityEditor {
  public:
    // `addMode` proposes 1 for a product that is not in the basket yet.
    QuantityEditor(int quantity, bool addMode, double price);

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    int value() const { return parseWholeNumber(text_); }
    std::string priceText() const;   // two decimals, decimal comma
    std::string amountText() const;  // value times price, two decimals
    void up();                       // adds 1
    void down();                     // subtracts 1 while the value is above 0
    bool okEnabled() const { return value() >= 0; }

  private:
    std::string text_;
    double price_;
};

}  // namespace zentra::orders
