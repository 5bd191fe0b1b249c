/*
 * Builds the catalogue's group tree from TDIRECTORIES and TPRODUCTS and gives the texts and icons
 * its nodes show. DirectoryTree keeps its nodes in one vector in tree order, with parent and child
 * indexes, so add must be called for a parent before its children. buildDirectoryTree reads every
 * group once and keeps in memory the groups shown today, sorted by FORDER. It then sums per-group
 * product counts over each node's descendants, while loadDirectoryTreePerNode reaches the same
 * fields with statements per node. Both add the special folders last, which rebuilds the vector,
 * so node indexes taken before that point no longer hold.
 */
#include "directory_tree.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "app_services.h"
#include "conditions.h"
#include "database.h"
#include "statement.h"
#include "statements.h"
#include "text/format_settings.h"

namespace zentra::catalogue {

using text::Date;

namespace {

constexpr std::string_view kAllGroups =
    "SELECT FID, FNAME, FPARENT, FDIRTYPE, FBEGDATE, FENDDATE, FVISIBLE, FORDER, FCOMMENTS, FDATA "
    "FROM TDIRECTORIES WHERE FID <> 0";
// Completed with the client condition and GROUP BY, it gives one count per group of the products
// with FSTATE above 0.
constexpr std::string_view kCountsByGroup =
    "SELECT FIDDIRECTORIES, count(FID) FROM TPRODUCTS WHERE (FSTATE >0) ";
// The date is bound, never pasted: a pasted short date depends on the date format of the
// connection and breaks with any other.
constexpr std::string_view kNewCountsByGroup =
    "SELECT FIDDIRECTORIES, count(FID) FROM TPRODUCTS WHERE (FCREATEDATE >= :pNEWDATE) ";
// An ungrouped count of new products, completed with one node's group condition and the client
// condition.
constexpr std::string_view kNewCountBound =
    "SELECT count(FID)  FROM TPRODUCTS WHERE (FCREATEDATE >= :pNEWDATE) ";

// An invalid or null date gives an empty string, so a group without an end date shows no end.
std::string dateText(const db::Value& v) {
    const Date d = v.toDate();
    return d.isValid() ? text::FormatSettings::russian().formatDate(d) : std::string();
}

// FORDER is not part of the node data; buildDirectoryTree reads it separately for sorting.
TDirectoryData dataFromRow(const db::Statement& st) {
    TDirectoryData d;
    d.id = st.value("FID").toInt();
    d.name = st.value("FNAME").toText();
    d.parent = st.value("FPARENT").toInt();
    d.dirType = static_cast<int>(st.value("FDIRTYPE").toInt());
    d.begDate = dateText(st.value("FBEGDATE"));
    d.endDate = dateText(st.value("FENDDATE"));
    d.visible = static_cast<int>(st.value("FVISIBLE").toInt());
    d.comments = st.value("FCOMMENTS").toText();
    d.image = st.value("FDATA").toText();
    return d;
}

// Adds "Новинки" in front and the other special folders behind the groups.
void addSpecialFolders(DirectoryTree& tree, long long newFolderCount) {
    auto special = [](long long id, const char* name) {
        TDirectoryData d;
        d.id = id;
        d.dirType = static_cast<int>(id);
        d.name = name;
        return d;
    };
    // Новинки is added last and then moved to the front, so it stands before the groups while the
    // other special folders follow them; each special folder's type equals its number.
    TDirectoryData fresh = special(folder::kNew, kNewFolderName);
    fresh.productCount = newFolderCount;
    tree.add(-1, fresh);
    tree.moveLastTopToFront();
    tree.add(-1, special(folder::kNews, kNewsFolderName));
    tree.add(-1, special(folder::kFavorites, kFavoritesFolderName));
    tree.add(-1, special(folder::kSearch, kSearchFolderName));
}

long long newFolderCount(db::Database& db, const std::string& clientCondition) {
    db::Statement st(db, std::string(sql::kNewFolderCount) + clientCondition);
    st.execute();
    // A statement that returns no row gives 0.
    return st.fetch() ? st.value(0).toInt() : 0;
}

std::unordered_map<long long, long long> countsByGroup(db::Statement& st) {
    std::unordered_map<long long, long long> out;
    st.execute();
    while (st.fetch())
        out[st.value(0).toInt()] += st.value(1).toInt();
    return out;
}

}  // namespace

int DirectoryTree::findById(long long id) const {
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].data.id == id) return static_cast<int>(i);
    return -1;
}

// Walks the path one name per slash, taking the first node with that name at each level in display
// order; for "A/B" it finds A on the top level, then B among A's children. Any name not found
// gives -1, and an empty segment, as after a trailing slash, is looked for as an empty name.
int DirectoryTree::findByPath(const std::string& path) const {
    const std::vector<int>* level = &top_;
    int found = -1;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string name =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        found = -1;
        for (int i : *level) {
            if (nodes_[static_cast<size_t>(i)].data.name == name) {
                found = i;
                break;
            }
        }
        if (found < 0) return -1;
        level = &nodes_[static_cast<size_t>(found)].children;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return found;
}

int DirectoryTree::add(int parent, TDirectoryData data) {
    // The parent must already exist, which keeps the tree order that add relies on.
    assert(parent < static_cast<int>(nodes_.size()));
    DirectoryNode n;
    n.data = std::move(data);
    n.parent = parent;
    // Top-level nodes have depth 0, and each child is one deeper than its parent.
    n.depth = parent < 0 ? 0 : nodes_[static_cast<size_t>(parent)].depth + 1;
    nodes_.push_back(std::move(n));
    const int index = static_cast<int>(nodes_.size()) - 1;
    (parent < 0 ? top_ : nodes_[static_cast<size_t>(parent)].children).push_back(index);
    return index;
}

void DirectoryTree::moveLastTopToFront() {
    // Tree order must follow: rebuild the node vector with the moved subtree first.
    if (top_.size() < 2) return;
    // Every index changes: all nodes are re-added through add from the old vector, walking each
    // subtree depth-first.
    std::vector<DirectoryNode> old = std::move(nodes_);
    std::vector<int> oldTop = top_;
    // A reverse rotation by one moves the last top-level index to the front: a top order of 3, 5,
    // 9 becomes 9, 3, 5.
    std::rotate(oldTop.rbegin(), oldTop.rbegin() + 1, oldTop.rend());
    nodes_.clear();
    top_.clear();
    std::function<void(int, int)> copy = [&](int from, int parent) {
        DirectoryNode& src = old[static_cast<size_t>(from)];
        // The child list is copied before the data is moved out, and each child is re-added under
        // the new index of its parent.
        const std::vector<int> kids = src.children;
        const int at = add(parent, std::move(src.data));
        for (int k : kids)
            copy(k, at);
    };
    for (int t : oldTop)
        copy(t, -1);
}

DirectoryTree buildDirectoryTree(db::Database& db, const TreeOptions& options) {
    // The client condition is appended to every product count, so all counts apply the same client
    // filter.
    const std::string clientCondition = clientGroupCondition(options.clientGroups);

    // One read of every group.
    std::vector<TDirectoryData> rows;
    std::vector<Date> begins, ends;
    std::vector<long long> orders;
    {
        // Begin, end and order are kept beside each row as dates and numbers for the visibility
        // test and the sort, since the row itself holds the dates only as display text.
        db::Statement st(db, kAllGroups);
        st.execute();
        while (st.fetch()) {
            rows.push_back(dataFromRow(st));
            begins.push_back(st.value("FBEGDATE").toDate());
            ends.push_back(st.value("FENDDATE").toDate());
            orders.push_back(st.value("FORDER").toInt());
        }
    }
    // Maps each parent number to its children's row indexes in read order; top-level groups sit
    // under parent 0.
    std::unordered_map<long long, std::vector<int>> childrenOf;  // storage order
    for (size_t i = 0; i < rows.size(); ++i)
        childrenOf[rows[i].parent].push_back(static_cast<int>(i));

    // One grouped count per condition, summed per node in memory.
    db::Statement counted(
        db, std::string(kCountsByGroup) + clientCondition + " GROUP BY FIDDIRECTORIES");
    const auto counts = countsByGroup(counted);
    std::unordered_map<long long, long long> newCounts;
    if (options.highlightNew) {
        db::Statement st(
            db, std::string(kNewCountsByGroup) + clientCondition + " GROUP BY FIDDIRECTORIES");
        // A product counts as new when it was created on or after today minus daysNew days; with
        // daysNew 1 and today the 10th, that is from the 9th on.
        st.setParam("pNEWDATE", options.today.addDays(-options.daysNew));
        newCounts = countsByGroup(st);
    }

    const Date today = options.today;
    auto shownToday = [&](int i) {
        const auto& r = rows[static_cast<size_t>(i)];
        const Date b = begins[static_cast<size_t>(i)], e = ends[static_cast<size_t>(i)];
        // A group is shown only when FVISIBLE is 1, its begin date exists and is not after today,
        // and it has either no end date or one not before today.
        return r.visible == 1 && b.isValid() && b <= today && (!e.isValid() || e >= today);
    };
    // Every group below `id`, depth-first in storage order, whatever its period or visibility.
    auto descendantsOf = [&](long long id, std::vector<long long>& out) {
        // The seen set stops a loop in the parent links from walking forever and lists each group
        // once.
        std::unordered_set<long long> seen{id};
        std::function<void(long long)> walk = [&](long long at) {
            auto it = childrenOf.find(at);
            if (it == childrenOf.end()) return;
            for (int c : it->second) {
                const long long cid = rows[static_cast<size_t>(c)].id;
                if (!seen.insert(cid).second) continue;
                out.push_back(cid);
                walk(cid);
            }
        };
        walk(id);
    };
    auto sumOf = [](const std::unordered_map<long long, long long>& m, long long id) {
        auto it = m.find(id);
        return it == m.end() ? 0LL : it->second;
    };

    DirectoryTree tree;
    std::unordered_set<long long> visited;
    std::function<void(long long, int)> level = [&](long long parentId, int parentNode) {
        auto it = childrenOf.find(parentId);
        if (it == childrenOf.end()) return;
        std::vector<int> shown;
        for (int c : it->second)
            if (shownToday(c)) shown.push_back(c);
        // Siblings are ordered by FORDER, and the stable sort keeps read order among equal values.
        std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
            return orders[static_cast<size_t>(a)] < orders[static_cast<size_t>(b)];
        });
        for (int c : shown) {
            const long long id = rows[static_cast<size_t>(c)].id;
            if (!visited.insert(id).second) continue;  // damaged data: a group met twice
            const int node = tree.add(parentNode, rows[static_cast<size_t>(c)]);
            // Children are added before the counts are summed, because whether the node received
            // any children decides if its descendants are collected.
            level(id, node);
            std::vector<long long> below;
            // A node whose children were all hidden gets no descendant list and only its own
            // count; otherwise hidden groups below still add their products. Example: group 5 with
            // shown child 7, hidden child 9 and counts 2, 3 and 4 gets descendants "7,9" and count
            // 9.
            if (!tree.nodes()[static_cast<size_t>(node)].children.empty()) descendantsOf(id, below);
            std::string list;
            long long count = sumOf(counts, id), fresh = sumOf(newCounts, id);
            for (long long d : below) {
                if (!list.empty()) list += ',';
                list += std::to_string(d);
                count += sumOf(counts, d);
                fresh += sumOf(newCounts, d);
            }
            // The node vector may have grown during the recursion: index afresh.
            auto& data = tree.data(node);
            data.descendants = list;
            data.productCount = count;
            data.newCount = options.highlightNew ? fresh : 0;
        }
    };
    // Parent number 0 is the root, and its children form the top level.
    level(0, -1);
    addSpecialFolders(tree, newFolderCount(db, clientCondition));
    return tree;
}

DirectoryTree loadDirectoryTreePerNode(db::Database& db, const TreeOptions& options) {
    const std::string clientCondition = clientGroupCondition(options.clientGroups);
    DirectoryTree tree;
    std::unordered_set<long long> visited;
    std::function<void(long long, int)> level = [&](long long parentId, int parentNode) {
        // One statement per level, filtered by the parent and with today as both the begin and the
        // end parameter.
        db::Statement st(db, sql::kTreeLevel);
        st.setParam("FPARENT", parentId);
        st.setParam("pBEGDATE", options.today);
        st.setParam("pENDDATE", options.today);
        st.execute();
        std::vector<TDirectoryData> rows;
        while (st.fetch())
            rows.push_back(dataFromRow(st));
        for (auto& r : rows) {
            // A group met a second time is skipped, so a loop in the parent links ends.
            if (!visited.insert(r.id).second) continue;
            const long long id = r.id;
            const int node = tree.add(parentNode, std::move(r));
            level(id, node);
            std::string descendants;
            // Descendants are collected only for a node that received children; a leaf counts only
            // its own group.
            if (!tree.nodes()[static_cast<size_t>(node)].children.empty())
                descendants = app::collectSubdirectories(db, id);
            // The product count and the new count both use the condition built from the group and
            // its descendant list.
            const std::string cond = groupCountCondition(id, descendants);
            db::Statement count(db, std::string(sql::kGroupProductCount) + cond + clientCondition);
            count.execute();
            const long long products = count.fetch() ? count.value(0).toInt() : 0;
            long long fresh = 0;
            if (options.highlightNew) {
                db::Statement nc(db, std::string(kNewCountBound) + cond + clientCondition);
                nc.setParam("pNEWDATE", options.today.addDays(-options.daysNew));
                nc.execute();
                fresh = nc.fetch() ? nc.value(0).toInt() : 0;
            }
            auto& data = tree.data(node);
            data.descendants = descendants;
            data.productCount = products;
            data.newCount = fresh;
        }
    };
    level(0, -1);
    addSpecialFolders(tree, newFolderCount(db, clientCondition));
    return tree;
}

std::string directoryHint(const TDirectoryData& d) {
    // Only type 1 groups get a hint, and the end date goes on a second line after CRLF.
    if (d.dirType != 1) return {};
    std::string hint = "Специальное предложение!";
    if (!d.endDate.empty()) hint += "\r\n(действует до " + d.endDate + ")";
    return hint;
}

// Special folders carry their own number as their type, so cases -4 to -1 pick the icons of
// Новинки, Новости, Избранное and the search results, and unknown types fall back to icon 0.
int directoryIcon(int dirType) {
    switch (dirType) {
        case 0:
            return 0;
        case 1:
            return 3;
        case -4:
            return 8;
        case -3:
            return 7;
        case -2:
            return 2;
        case -1:
            return 1;
        default:
            return 0;
    }
}

std::string directoryCountText(const TDirectoryData& d) {
    // Ordinary groups and the Новинки folder show a product count; the other special folders show
    // nothing.
    if (d.dirType >= 0 || d.id == folder::kNew) return std::to_string(d.productCount);
    return {};
}

std::string directoryNewCountText(const TDirectoryData& d) {
    // Only ordinary groups show a new count.
    return d.dirType >= 0 ? std::to_string(d.newCount) : std::string();
}

}  // namespace zentra::catalogue
