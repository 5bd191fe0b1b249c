/*
 * Formats the attribute panel's texts and manages the reused row nodes of AttributeRowList.
 */
#include "attribute_rows.h"

#include <cassert>

#include "text/format_settings.h"

namespace zentra::catalogue {

std::string cutCharacters(std::string_view s, size_t count) {
    size_t i = 0, chars = 0;
    while (i < s.size() && chars < count) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the character's length. A continuation or invalid byte counts as a
        // one-byte character, and a sequence cut short by the end of the text is clamped. For
        // example, "Цена" with count 2 keeps 4 bytes, "Це".
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 1;
        if (i + len > s.size()) len = s.size() - i;
        i += len;
        ++chars;
    }
    return std::string(s.substr(0, i));
}

std::string priceAttributeText(std::string_view value, const std::string& currency) {
    const auto& fs = text::FormatSettings::russian();
    const auto number = fs.parseNumber(value);
    const std::string shown = number ? fs.formatFixed(*number, 2) : std::string("0");
    return shown + " " + currency;
}

int attributeIcon(const AttributeRow& row) {
    if (row.kind == kAttributePlain) return 0;
    if (row.kind == kAttributePrice) return 1;
    return row.icon;
}

AttributeRow& AttributeRowList::next() {
    if (used_ == nodes_.size()) nodes_.emplace_back();
    Node& n = nodes_[used_++];
    // The reset keeps a reused node from carrying any field over from the previous product. The
    // date rows depend on it, because they never set icon and so keep icon 0.
    n.row = AttributeRow{};
    n.hidden = false;
    return n.row;
}

void AttributeRowList::finish() {
    assert(used_ <= nodes_.size());
    for (size_t i = used_; i < nodes_.size(); ++i)
        nodes_[i].hidden = true;
}

}  // namespace zentra::catalogue
