/*
 * Writes the client's price list as windows-1251 text with CRLF line ends, one semicolon-separated
 * line per offered product, walking the group tree depth first from parent 0 and listing each
 * group's products before its subgroups. Both builders emit the same line layout: buildPerProduct
 * runs the catalogue's prepared statements per group, per product and per attribute, while
 * buildJoined loads groups, discounted products and attribute values in bulk queries and walks
 * them in memory. buildPriceExport picks a builder by PriceExportMethod; exportPriceList writes
 * the result to a target that exportPath derives from a settings value under the home folder.
 */
#include "price_export.h"

#include <array>
#include <cassert>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "encodings.h"
#include "safe_files.h"
#include "statement.h"
#include "statements.h"
#include "text/format_settings.h"

namespace zentra::updates {

namespace fs = std::filesystem;
namespace sql = catalogue::sql;

namespace {

// The attribute columns of a line, in order: maker before the price, the rest after it.
constexpr std::array<const char*, 5> kAttributeNames = {"Производитель", "Кол-во", "Упаковка",
                                                        "НДС", "Годен до"};

// Fields are code, name, maker, price, then the four other attributes, each followed by ";",
// giving eight semicolons per line; an attribute without a value leaves its field empty. The whole
// line is converted to windows-1251 only after it is assembled.
void appendLine(std::string& out, const std::string& code, const std::string& name, double price,
                const std::array<std::string, 5>& attrs) {
    std::string line = code + ";" + name + ";" + attrs[0] + ";" +
                       text::FormatSettings::russian().formatGeneral(price) + ";";
    for (size_t i = 1; i < attrs.size(); ++i)
        line += attrs[i] + ";";
    out += utf8ToCp1251Lossy(line);
    out += "\r\n";
}

// The walk as the statements describe it: per group, per product, per attribute.
std::string buildPerProduct(db::Database& db, db::Transaction* tr,
                            const app::ClientProfile& profile) {
    std::string out;
    db::Statement products(db, sql::kExportProducts, tr);
    db::Statement attr(db, sql::kExportAttribute, tr);
    // A group id already visited is skipped with its subtree, so the walk ends even if parent
    // links loop back.
    std::unordered_set<long long> seen;
    // Depth-first with an explicit stack of pending sibling lists.
    struct Level {
        std::vector<long long> groups;
        size_t next = 0;
    };
    // Each call reads the whole child list before returning, so no group cursor stays open while
    // products and attributes are fetched.
    auto children = [&](long long parent) {
        Level level;
        db::Statement groups(db, sql::kExportGroups, tr);
        groups.setParam("PPARENT", parent);
        groups.execute();
        while (groups.fetch())
            level.groups.push_back(groups.value(0).toInt());
        return level;
    };
    std::vector<Level> stack;
    stack.push_back(children(0));
    while (!stack.empty()) {
        // `top` is used only before the push_back below, which may reallocate the stack and
        // invalidate the reference.
        Level& top = stack.back();
        if (top.next >= top.groups.size()) {
            stack.pop_back();
            continue;
        }
        const long long group = top.groups[top.next++];
        if (!seen.insert(group).second) continue;
        // Parameters are set again for each group because one statement is re-executed for every
        // group.
        products.setParam("PIDDIRECTORIES", group);
        products.setParam("pDiscountType", profile.discountType);
        products.setParam("pDiscount", profile.discount);
        products.execute();
        while (products.fetch()) {
            std::array<std::string, 5> attrs;
            for (size_t i = 0; i < attrs.size(); ++i) {
                // Five lookups per product, one per column; only the first row is used, and close
                // lets the statement run again for the next column.
                attr.setParam("PFIDPRODUCTS", products.value(0));
                attr.setParam("PNAME", std::string(kAttributeNames[i]));
                attr.execute();
                if (attr.fetch()) attrs[i] = attr.value(1).toText();
                attr.close();
            }
            appendLine(out, products.value(1).toText(), products.value(2).toText(),
                       products.value(3).toDouble(), attrs);
        }
        stack.push_back(children(group));
    }
    return out;
}

struct ExportProduct {
    long long id;
    std::string code, name;
    double price;
};

// Three queries (groups, offered products, attribute values), then the same walk in memory.
std::string buildJoined(db::Database& db, db::Transaction* tr, const app::ClientProfile& profile) {
    // Sorting the triples lexicographically orders siblings by type, then by order, then by id,
    // which fixes the walk order.
    std::unordered_map<long long, std::vector<std::array<long long, 3>>>
        childrenOf;  // type, order, id
    {
        // The root row 0 is excluded, and a group whose parent row is missing never enters
        // childrenOf, so it and its subtree are left out of the export.
        db::Statement st(db,
                         "SELECT D1.FID, D1.FPARENT, D1.FDIRTYPE, D1.FORDER FROM TDIRECTORIES D1 "
                         "WHERE D1.FID <> 0 AND EXISTS (SELECT 1 FROM TDIRECTORIES D2 WHERE D2.FID "
                         "= D1.FPARENT)",
                         tr);
        st.execute();
        while (st.fetch())
            childrenOf[st.value(1).toInt()].push_back(
                {st.value(2).toInt(), st.value(3).toInt(), st.value(0).toInt()});
        for (auto& [parent, list] : childrenOf)
            std::sort(list.begin(), list.end());
    }
    std::unordered_map<long long, std::vector<ExportProduct>> productsOf;
    {
        db::Statement st(db,
                         "SELECT P.FID, P.FIDDIRECTORIES, P.FNUMBER, P.FNAME, "
                         "DISCOUNT_PRICE(P.FPRICE, D.FDIRTYPE, :PDISCOUNTTYPE, :PDISCOUNT) "
                         "FROM TPRODUCTS P JOIN TDIRECTORIES D ON D.FID = P.FIDDIRECTORIES "
                         "WHERE P.FID <> 0 AND P.FSTATE > 0 ORDER BY P.FIDDIRECTORIES, P.FID",
                         tr);
        st.setParam("PDISCOUNTTYPE", profile.discountType);
        st.setParam("PDISCOUNT", profile.discount);
        st.execute();
        while (st.fetch()) {
            const double price = st.value(4).toDouble();
            // A null or non-positive discounted price drops the product; the negated test also
            // rejects NaN.
            if (st.value(4).isNull() || !(price > 0)) continue;
            // The ORDER BY keeps each group's products in FID order.
            productsOf[st.value(1).toInt()].push_back(
                {st.value(0).toInt(), st.value(2).toText(), st.value(3).toText(), price});
        }
    }
    // Per column: the attribute definitions of that name in the procedure's order, and whether
    // each is listed even without a value.
    struct Setup {
        long long id;
        bool visibleEmpty;
    };
    std::array<std::vector<Setup>, 5> setups;
    std::unordered_map<long long, size_t> columnOf;
    {
        db::Statement st(db,
                         "SELECT FID, FNAME, FVISIBLE_EMPTY FROM TATTRSETUP WHERE FATTRTYPE >= 10 "
                         "ORDER BY FPARTORDER, FID",
                         tr);
        st.execute();
        while (st.fetch()) {
            // A definition joins every column whose name equals its own, keeping the query's order
            // within each column.
            for (size_t i = 0; i < kAttributeNames.size(); ++i) {
                if (st.value(1).toText() == kAttributeNames[i]) {
                    setups[i].push_back({st.value(0).toInt(), st.value(2).toInt() == 1});
                    // columnOf is used below only for its keys; they are integers, so the IN list
                    // built from them holds only digits and commas.
                    columnOf[st.value(0).toInt()] = i;
                }
            }
        }
    }
    std::unordered_map<long long, std::unordered_map<long long, std::string>>
        values;  // product -> setup -> value
    // When no definition matches a column name the value query is skipped and every attribute
    // field stays empty.
    if (!columnOf.empty()) {
        std::string in;
        for (const auto& [id, column] : columnOf)
            in += (in.empty() ? "" : ", ") + std::to_string(id);
        db::Statement st(
            db,
            "SELECT FIDPRODUCTS, FIDATTRSETUP, FVALUE FROM TATTRPRODUCT WHERE FIDATTRSETUP IN (" +
                in + ")",
            tr);
        st.execute();
        // A later row for the same product and definition overwrites the earlier value.
        while (st.fetch())
            values[st.value(0).toInt()][st.value(1).toInt()] = st.value(2).toText();
    }
    std::string out;
    std::unordered_set<long long> seen;
    struct Level {
        const std::vector<std::array<long long, 3>>* groups;
        size_t next = 0;
    };
    // Groups without children point at this empty list, so every Level holds a valid pointer;
    // childrenOf is not changed during the walk, so pointers into it stay valid.
    static const std::vector<std::array<long long, 3>> kNone;
    auto levelOf = [&](long long parent) {
        const auto it = childrenOf.find(parent);
        return Level{it == childrenOf.end() ? &kNone : &it->second};
    };
    std::vector<Level> stack{levelOf(0)};
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next >= top.groups->size()) {
            stack.pop_back();
            continue;
        }
        const long long group = (*top.groups)[top.next++][2];
        if (!seen.insert(group).second) continue;
        if (const auto it = productsOf.find(group); it != productsOf.end()) {
            for (const ExportProduct& p : it->second) {
                std::array<std::string, 5> attrs;
                const auto pv = values.find(p.id);
                for (size_t i = 0; i < attrs.size(); ++i) {
                    // A column takes the value of the first definition, in query order, that has
                    // one for this product; a definition flagged visible-empty without a value
                    // stops the search, so with S1 flagged and empty and S2 holding a value, the
                    // field stays empty.
                    for (const Setup& s : setups[i]) {
                        if (pv != values.end()) {
                            if (const auto v = pv->second.find(s.id); v != pv->second.end()) {
                                attrs[i] = v->second;
                                break;
                            }
                        }
                        if (s.visibleEmpty) break;
                    }
                }
                appendLine(out, p.code, p.name, p.price, attrs);
            }
        }
        stack.push_back(levelOf(group));
    }
    return out;
}

}  // namespace

fs::path exportPath(std::string_view setting, const fs::path& home) {
    std::string s(setting);
    // A value starting with "/" is used as it is, not placed under `home`.
    if (!s.empty() && s.front() == '/') return fs::path(s);
    // A drive letter and leading slashes are stripped and backslashes turned into "/":
    // "C:\Prices\list.txt" becomes home/"Prices/list.txt", and "" or "D:" becomes
    // home/"price.txt".
    if (s.size() >= 2 && s[1] == ':' &&
        ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
        s.erase(0, 2);
    while (!s.empty() && (s.front() == '\\' || s.front() == '/'))
        s.erase(0, 1);
    for (char& c : s)
        if (c == '\\') c = '/';
    if (s.empty()) s = "price.txt";
    return home / s;
}

std::string buildPriceExport(db::Database& db, db::Transaction* tr,
                             const app::ClientProfile& profile, PriceExportMethod method) {
    // Any method other than Joined runs the per-product walk.
    return method == PriceExportMethod::Joined ? buildJoined(db, tr, profile)
                                               : buildPerProduct(db, tr, profile);
}

void exportPriceList(db::Database& db, db::Transaction* tr, const fs::path& target,
                     const app::ClientProfile& profile, PriceExportMethod method) {
    const std::string bytes = buildPriceExport(db, tr, profile, method);
    // Missing parent folders are created before writing, so a setting naming a new subfolder of
    // home still works.
    if (!target.parent_path().empty()) fs::create_directories(target.parent_path());
    writeFileReplacing(target, bytes);
}

}  // namespace zentra::updates
