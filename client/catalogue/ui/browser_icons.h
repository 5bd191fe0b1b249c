// The small pictures of the browser: the group tree's icons by number and the image list of its
// grids (0 product, 1 in the basket, 2 favourite or empty basket line, 3 new product, 6 basket
// line with a quantity, 7 news, 8 new products folder).
#pragma once

#include <QPixmap>
#include <vector>

namespace zentra::catalogue {

// Sixteen-pixel pictures, indexed by the numbers the drawing rules give: the tree's and the
// grids' (the grids' 0 is an empty product mark, 1 a product in the basket or an unsent order,
// 2 an empty basket line or a product not offered, 3 a new product, 4 a favourite, 5 a
// favourite in the basket, 6 a basket line with a quantity).
const std::vector<QPixmap>& treeImages();
const std::vector<QPixmap>& gridImages();

}  // namespace zentra::catalogue
