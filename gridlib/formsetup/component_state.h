// What the settings store keeps of a component, as plain data, and its form as a component
// stream record. Loading passes every stream through a whitelist per class first: a settings
// file can restore sizes, order, visibility, captions and sort marks, never field bindings,
// options or event handlers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "component_stream.h"

namespace zentra::formsetup {

inline constexpr const char* kGridClass = "TDBGridEx";
inline constexpr const char* kPlainGridClass = "TDBGrid";
inline constexpr const char* kTreeClass = "TVirtualStringTree";

// One column of a data grid; texts are cp1251, caption lines joined with CR LF.
struct GridColumnState {
    std::string fieldName;
    std::optional<int> width;
    std::optional<bool> visible;
    std::optional<std::string> caption;
    std::optional<int> sortOrder;
    std::optional<bool> sortTopToBottom;
    bool operator==(const GridColumnState&) const = default;
};

// A data grid: columns in display order and the row height.
struct GridState {
    std::vector<GridColumnState> columns;
    std::optional<int> rowHeight;
    bool operator==(const GridState&) const = default;
};

// A tree's header: the widths of its columns in order.
struct TreeHeaderState {
    std::vector<int> widths;
    bool operator==(const TreeHeaderState&) const = default;
};

// Only the properties the store restores for the component's class are kept (compared ignoring
// ASCII case); children are dropped. A class without a list keeps nothing.
StreamComponent whitelisted(const StreamComponent& component);

StreamComponent gridStream(const std::string& name, const GridState& grid);
// Reads a grid record (class TDBGridEx or TDBGrid) through the whitelist. Widths and the row
// height are clamped to sane ranges; columns without a field name are dropped.
GridState gridFromStream(const StreamComponent& component);

StreamComponent treeStream(const std::string& name, const TreeHeaderState& tree);
TreeHeaderState treeFromStream(const StreamComponent& component);

// Largest width or row height a file may set.
inline constexpr int kMaxStoredExtent = 10000;

}  // namespace zentra::formsetup
