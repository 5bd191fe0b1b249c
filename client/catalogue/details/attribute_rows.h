// The rows of the product's attribute panel and the list of row nodes behind it. Nodes are
// reused from product to product: row n of the current product fills node n, nodes are added
// only when a product has more rows than any before, and the surplus is hidden, never deleted,
// so a view over the list keeps its nodes (and their widths and selection) while scrolling.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::catalogue {

struct AttributeRow {
    long long product = 0;
    std::string value;  // at most 200 characters; prices formatted
    long long attribute = 0;
    std::string name;  // at most 200 characters
    int order = 0;
    int kind = 0;  // 0 plain, 1 price, 10 list column or the date rows
    int dataType = 0;
    int icon = 0;
    std::string prefix, suffix;  // at most 5 characters each; kept, not shown
    int showWhenEmpty = 0;
    std::string comments;  // at most 255 characters
};

// The attribute kinds the panel treats apart.
inline constexpr int kAttributePlain = 0;
inline constexpr int kAttributePrice = 1;
inline constexpr int kAttributeDate = 10;

// The first `count` characters of a UTF-8 text (a cut never splits a character).
std::string cutCharacters(std::string_view utf8, size_t count);

// A price attribute as shown: the value as a number with two decimals and the decimal comma
// ("12,50"), or "0" when it is not a number, then a blank and the currency name. Both the
// comma and the point are taken as the decimal separator of the stored value.
std::string priceAttributeText(std::string_view value, const std::string& currency);

// The picture of a row in column 0: kind 0 gives 0, kind 1 gives 1, any other the row's icon.
int attributeIcon(const AttributeRow& row);

class AttributeRowList {
  public:
    // Starts filling the rows of the next product from the first node.
    void begin() { used_ = 0; }
    // The next node to fill (reset to empty values), made visible; a new node only when every
    // existing one is in use.
    AttributeRow& next();
    // Hides every node after the ones filled since begin().
    void finish();
    // Hides every node (a list without rows).
    void hideAll() {
        begin();
        finish();
    }

    size_t nodeCount() const { return nodes_.size(); }
    size_t shownCount() const { return used_; }
    const AttributeRow& node(size_t i) const { return nodes_[i].row; }
    bool hidden(size_t i) const { return nodes_[i].hidden; }

  private:
    struct Node {
        AttributeRow row;
        bool hidden = true;
    };
    std::vector<Node> nodes_;
    size_t used_ = 0;
};

}  // namespace zentra::catalogue
