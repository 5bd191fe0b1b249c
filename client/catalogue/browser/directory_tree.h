// The group tree of the catalogue browser: groups visible today in their display order, the
// number of offered and of new products below each, and the special folders around them.
// DirectoryTreeBuilder makes it from one read of TDIRECTORIES and one grouped count per
// condition; loadDirectoryTreePerNode runs one statement per node and level and is kept as the
// reference the fast builder is measured and tested against.
#pragma once

#include <string>
#include <vector>

#include "text/datetime.h"

namespace zentra::db {
class Database;
}

namespace zentra::catalogue {

// Group numbers and types of the special folders.
namespace folder {
inline constexpr long long kNew = -4;
inline constexpr long long kNews = -3;
inline constexpr long long kFavorites = -2;
inline constexpr long long kSearch = -1;
}  // namespace folder

struct TDirectoryData {
    long long id = 0;
    std::string name;
    int dirType = 0;
    std::string begDate;  // dd.MM.yyyy
    std::string endDate;  // empty for none
    std::string comments;
    std::string image;
    long long parent = 0;
    int visible = 1;
    std::string descendants;  // every group below, comma-separated; empty for a leaf
    long long productCount = 0;
    long long newCount = 0;

    bool isSpecialFolder() const { return dirType < 0; }
};

struct DirectoryNode {
    TDirectoryData data;
    int parent = -1;            // index of the parent node, -1 at the top level
    std::vector<int> children;  // indexes, in display order
    int depth = 0;
};

// The nodes in tree order (a parent before its children, siblings in display order).
class DirectoryTree {
  public:
    const std::vector<DirectoryNode>& nodes() const { return nodes_; }
    const std::vector<int>& topLevel() const { return top_; }
    TDirectoryData& data(int node) { return nodes_.at(static_cast<size_t>(node)).data; }
    const TDirectoryData& data(int node) const { return nodes_.at(static_cast<size_t>(node)).data; }
    bool empty() const { return nodes_.empty(); }
    // The first node in tree order with this group number, -1 when there is none.
    int findById(long long id) const;
    // The node reached by names from the top ("Электроинструмент/Дрели"), -1 when absent.
    int findByPath(const std::string& path) const;
    // Appends a node below `parent` (-1: top level) and returns its index; nodes must be added
    // in tree order.
    int add(int parent, TDirectoryData data);
    // Moves the last top-level node to the front of the top level ("Новинки").
    void moveLastTopToFront();

  private:
    std::vector<DirectoryNode> nodes_;
    std::vector<int> top_;
};

struct TreeOptions {
    text::Date today = text::Date::today();
    bool highlightNew = false;  // setting 30: count new products
    int daysNew = 1;            // setting 31
    std::string clientGroups;   // the client profile's filter, numbers only
};

// Builds the tree with its special folders. Throws on any database error or on a client-group
// filter that is not a list of numbers; nothing partial is returned.
DirectoryTree buildDirectoryTree(db::Database& db, const TreeOptions& options);

// The same tree through the per-node statements (tree level, group walk and two counts for
// every node); slow on large catalogues, kept for comparison.
DirectoryTree loadDirectoryTreePerNode(db::Database& db, const TreeOptions& options);

// "Специальное предложение!" (and the end date) for a special-offer group; empty otherwise.
std::string directoryHint(const TDirectoryData& d);
// Icon number of a node by its group type (normal and selected alike).
int directoryIcon(int dirType);
// Column 1 and column 2 texts of a node.
std::string directoryCountText(const TDirectoryData& d);
std::string directoryNewCountText(const TDirectoryData& d);

// Names of the special folders.
inline constexpr const char* kNewFolderName = "Новинки";
inline constexpr const char* kNewsFolderName = "Новости";
inline constexpr const char* kFavoritesFolderName = "Избранное";
inline constexpr const char* kSearchFolderName = "Результаты поиска";

}  // namespace zentra::catalogue
