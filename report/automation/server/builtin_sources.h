// Sources the server reads itself, for clients without a data set of their own (the kvauto
// command, Python): a table from a UTF-8 CSV file with a header row, and a tree from a JSON
// file. Both are untrusted input: sizes are capped and malformed files give a clear error.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kv_quick_sources.h"

namespace kelvo::automation {

// A table read whole. Column types by content: all whole numbers give an integer field, all
// numbers a float field, anything else text (empty values fit any type).
class CsvDataSet {
  public:
    // Throws std::runtime_error naming the file and line on a malformed file.
    static CsvDataSet FromText(std::string_view text, const std::string& name = "CSV");
    static CsvDataSet FromFile(const std::string& path);

    CsvDataSet(CsvDataSet&&) = default;
    const KvDataSetSource& Source();
    size_t RowCount() const { return rows_.size(); }
    const std::vector<std::string>& Names() const { return names_; }
    int Type(int field) const { return types_[static_cast<size_t>(field)]; }

  private:
    CsvDataSet() = default;
    static CsvDataSet* Self(void* self) { return static_cast<CsvDataSet*>(self); }
    const std::string& Cell(int field) const;

    std::vector<std::string> names_;
    std::vector<int> types_;
    std::vector<std::vector<std::string>> rows_;
    size_t cursor_ = 0;
    bool disabled_ = false;
    KvDataSetSource source_{};
};

// A tree read whole into a flat list of nodes; node 0 is the root.
//   {"caption": "...", "columns": [{"caption", "field", "width", "placement", "alignment",
//    "visible"}], "nodes": [{"values": {"FIELD": value, ...}, "children": [...]}]}
class JsonTree {
  public:
    static JsonTree FromText(std::string_view text, const std::string& name = "JSON");
    static JsonTree FromFile(const std::string& path);

    JsonTree(JsonTree&&) = default;
    const KvTreeSource& Source();
    size_t NodeCount() const { return nodes_.size(); }

  private:
    JsonTree() = default;
    struct Column {
        int visible = 1, placement = 0, width = 70, alignment = 0;
        std::string caption, field;
    };
    struct Node {
        int level = 0;
        std::vector<int64_t> children;
        std::map<std::string, std::string> values;  // upper-cased field name -> text
    };
    static JsonTree* Self(void* self) { return static_cast<JsonTree*>(self); }

    std::string caption_;
    std::vector<Column> columns_;
    std::vector<Node> nodes_;
    std::string error_;
    KvTreeSource source_{};
};

// Reads at most `limit` bytes of a file; throws std::runtime_error beyond that.
std::string ReadSourceFile(const std::string& path, size_t limit);
inline constexpr size_t kMaxSourceFileBytes = size_t{256} << 20;

}  // namespace kelvo::automation
