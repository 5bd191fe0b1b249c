// zentra-browse details FID: the details panels of one product, as lines.
#pragma once

#include <ostream>
#include <string>

namespace zentra::db {
class Database;
}
namespace zentra::app {
struct ProgramFolders;
}

namespace zentra::catalogue {

class BrowserData;
class DirectoryTree;
struct ViewSettings;

// Opens the product's list as the window does (its group as the tree shows it), makes the
// product current and prints "picture: ", "description: " and one "attribute: " line per shown
// row. Returns the exit code; errors go to `err`.
int printProductDetails(db::Database& db, const app::ProgramFolders& folders, BrowserData& data,
                        const DirectoryTree& tree, const ViewSettings& view,
                        const std::string& productId, std::ostream& out, std::ostream& err);

}  // namespace zentra::catalogue
