/*
 * Converts between the settings store's plain grid and tree state and component stream records,
 * and filters loaded records to a list of properties for each class. The writers build a record
 * with one collection of column items plus, for grids, a row height. The readers first pass the
 * record through whitelisted, then read each known property, accepting only the expected value
 * type and clamping numbers into range. Anything not on a class's list, child components included,
 * never reaches the state.
 */
#include "component_state.h"

#include <algorithm>
#include <cstring>

namespace zentra::formsetup {

namespace {

// One class's list: its top-level properties, at most one collection property, and the properties
// kept in each item of that collection.
struct ClassWhitelist {
    const char* className;
    std::vector<const char*> properties;
    const char* collection;  // the one collection property, or null
    std::vector<const char*> itemProperties;
};

// The restorable state per class. Everything else in a stored stream is ignored on load.
const std::vector<ClassWhitelist>& whitelists() {
    // TDBGrid gets no row height or sort marks, and the tree keeps only its column widths.
    static const std::vector<ClassWhitelist> lists = {
        {kGridClass,
         {"RowHeight"},
         "Columns",
         {"FieldName", "Width", "Visible", "Title.Caption", "SortOrder", "SortTopToBottom"}},
        {kPlainGridClass, {}, "Columns", {"FieldName", "Width", "Visible", "Title.Caption"}},
        {kTreeClass, {}, "Header.Columns", {"Width"}},
    };
    return lists;
}

// Ignores case for ASCII letters only: bytes above 127, such as cp1251 letters, must match
// exactly, and strings of different lengths never match.
bool sameAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lx = static_cast<unsigned char>(x), ly = static_cast<unsigned char>(y);
               return (lx >= 'A' && lx <= 'Z' ? lx + 32 : lx) ==
                      (ly >= 'A' && ly <= 'Z' ? ly + 32 : ly);
           });
}

bool listed(const std::vector<const char*>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char* n) { return sameAscii(n, name); });
}

// Clamps the 64-bit value before the cast, keeping it in 0..kMaxStoredExtent, so 20000 becomes
// 10000 and -5 becomes 0.
int clampExtent(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, 0, kMaxStoredExtent));
}

StreamProperty prop(const char* name, StreamValue v) {
    return {name, std::move(v)};
}

}  // namespace

StreamComponent whitelisted(const StreamComponent& component) {
    StreamComponent out;
    out.className = component.className;
    out.name = component.name;
    const auto it = std::find_if(whitelists().begin(), whitelists().end(), [&](const auto& w) {
        return sameAscii(w.className, component.className);
    });
    // An unknown class keeps only its class and name, so the readers below find nothing and return
    // empty state.
    if (it == whitelists().end()) return out;
    for (const auto& p : component.properties) {
        if (listed(it->properties, p.name)) {
            out.properties.push_back(p);
        } else if (it->collection && sameAscii(it->collection, p.name) &&
                   p.value.type == VaType::Collection) {
            // A collection is kept only when its value really is a collection; a property of the
            // same name with another type is dropped.
            StreamProperty kept{p.name, {}};
            kept.value.type = VaType::Collection;
            for (const auto& item : p.value.items) {
                CollectionItem k;
                for (const auto& ip : item.properties)
                    if (listed(it->itemProperties, ip.name)) k.properties.push_back(ip);
                // Every item is kept even when none of its properties is listed, so item positions
                // still match the columns.
                kept.value.items.push_back(std::move(k));
            }
            out.properties.push_back(std::move(kept));
        }
    }
    return out;
}

StreamComponent gridStream(const std::string& name, const GridState& grid) {
    StreamComponent c;
    c.className = kGridClass;
    c.name = name;
    StreamValue columns;
    columns.type = VaType::Collection;
    for (const auto& col : grid.columns) {
        CollectionItem item;
        // FieldName is always written, and the other properties only when set.
        item.properties.push_back(prop("FieldName", StreamValue::Str(col.fieldName)));
        if (col.width) item.properties.push_back(prop("Width", StreamValue::Int(*col.width)));
        if (col.visible)
            item.properties.push_back(prop("Visible", StreamValue::Bool(*col.visible)));
        if (col.caption)
            item.properties.push_back(prop("Title.Caption", StreamValue::Str(*col.caption)));
        if (col.sortOrder)
            item.properties.push_back(prop("SortOrder", StreamValue::Int(*col.sortOrder)));
        if (col.sortTopToBottom)
            item.properties.push_back(
                prop("SortTopToBottom", StreamValue::Bool(*col.sortTopToBottom)));
        columns.items.push_back(std::move(item));
    }
    c.properties.push_back(prop("Columns", std::move(columns)));
    if (grid.rowHeight)
        c.properties.push_back(prop("RowHeight", StreamValue::Int(*grid.rowHeight)));
    return c;
}

GridState gridFromStream(const StreamComponent& component) {
    const StreamComponent c = whitelisted(component);
    GridState g;
    if (const StreamValue* rh = c.find("RowHeight"); rh && rh->asInt())
        g.rowHeight = std::max(1, clampExtent(*rh->asInt()));
    const StreamValue* columns = c.find("Columns");
    if (!columns) return g;
    for (const auto& item : columns->items) {
        GridColumnState col;
        const StreamValue* field = item.find("FieldName");
        // A column without a non-empty text FieldName is dropped rather than kept unnamed.
        if (!field || !field->asText() || field->asText()->empty()) continue;
        col.fieldName = *field->asText();
        if (const StreamValue* v = item.find("Width"); v && v->asInt())
            col.width = clampExtent(*v->asInt());
        if (const StreamValue* v = item.find("Visible"); v && v->asBool())
            col.visible = v->asBool();
        if (const StreamValue* v = item.find("Title.Caption"); v && v->asText())
            col.caption = v->asText();
        if (const StreamValue* v = item.find("SortOrder"); v && v->asInt())
            col.sortOrder = static_cast<int>(std::clamp<int64_t>(*v->asInt(), -1, 1000));
        if (const StreamValue* v = item.find("SortTopToBottom"); v && v->asBool())
            col.sortTopToBottom = v->asBool();
        g.columns.push_back(std::move(col));
    }
    return g;
}

StreamComponent treeStream(const std::string& name, const TreeHeaderState& tree) {
    StreamComponent c;
    c.className = kTreeClass;
    c.name = name;
    StreamValue columns;
    columns.type = VaType::Collection;
    for (int w : tree.widths) {
        CollectionItem item;
        item.properties.push_back(prop("Width", StreamValue::Int(w)));
        columns.items.push_back(std::move(item));
    }
    c.properties.push_back(prop("Header.Columns", std::move(columns)));
    return c;
}

TreeHeaderState treeFromStream(const StreamComponent& component) {
    const StreamComponent c = whitelisted(component);
    TreeHeaderState t;
    const StreamValue* columns = c.find("Header.Columns");
    // A record without a header collection gives an empty width list.
    if (!columns) return t;
    for (const auto& item : columns->items) {
        const StreamValue* w = item.find("Width");
        // A column without a stored width keeps its own: -1 tells the view to leave it.
        t.widths.push_back(w && w->asInt() ? clampExtent(*w->asInt()) : -1);
    }
    return t;
}

}  // namespace zentra::formsetup
