/*
 * Reads a CSV file into a table and a JSON file into a tree, and serves each through a C callback
 * table (KvDataSetSource, KvTreeSource). ReadSourceFile loads a whole file under a byte cap,
 * FromText parses it or throws std::runtime_error with the file name, and FromFile chains the two.
 * Source() fills the callbacks with captureless lambdas and points their self at the object, so
 * after a move Source() must be called again. The CSV callbacks share one row cursor that Cell
 * reads from. The tree callbacks address nodes by index into one flat list, with node 0 as the
 * root.
 */
#include "builtin_sources.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "text/cp1251.h"

namespace zt = zentra::text;

namespace kelvo::automation {

namespace {

// Caps only the header row, because every later row must match the header's field count anyway.
constexpr size_t kMaxCsvColumns = 4096;
// The count includes the root, so a file may add at most 999,999 nodes.
constexpr size_t kMaxTreeNodes = 1'000'000;
constexpr int kMaxJsonDepth = 512;

// Blanks off both ends.
std::string_view Strip(std::string_view s) {
    // Only spaces and tabs are removed, so " 12\t" becomes "12" but a CR stays.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Accepts an optional sign and 1 to 18 digits, so any accepted value fits in 64 bits. "-007"
// passes; "+", "1e3" and "1.0" fail.
bool IsWhole(std::string_view s) {
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    if (s.empty() || s.size() > 18) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number in machine form or with a decimal comma; nothing else.
bool ParseNumber(std::string_view s, double& out) {
    // Works on a copy because the text is edited. The '+' is dropped because from_chars does not
    // accept one. Every comma becomes a point, so "1,5" reads as 1.5, while "1,000.5" turns into
    // "1.000.5" and fails.
    std::string t(Strip(s));
    if (t.empty()) return false;
    if (t[0] == '+') t.erase(0, 1);
    std::replace(t.begin(), t.end(), ',', '.');
    // The whole text must be consumed, so "12abc" fails.
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && p == t.data() + t.size();
}

// Upper-case form of a UTF-8 field name for case-blind look-ups.
std::string Key(std::string_view name) {
    return zt::upperUtf8(name);
}

}  // namespace

std::string ReadSourceFile(const std::string& path, size_t limit) {
    // The size comes from seeking to the end. With kMaxSourceFileBytes the error message reads
    // "256 MB".
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open \"" + path + "\"");
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size < 0 || static_cast<size_t>(size) > limit)
        throw std::runtime_error("\"" + path + "\" is larger than " + std::to_string(limit >> 20) +
                                 " MB");
    in.seekg(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    // A short read sets the stream's failure state, which the next line reports.
    in.read(bytes.data(), size);
    if (!in) throw std::runtime_error("cannot read \"" + path + "\"");
    return bytes;
}

// RFC 4180 records: commas between fields, double quotes around fields that hold commas,
// quotes or line breaks, CR LF or LF at line ends; a UTF-8 byte order mark is skipped.
CsvDataSet CsvDataSet::FromText(std::string_view text, const std::string& name) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The whole text is checked once here, so no field needs its own UTF-8 check later.
    if (!zt::isValidUtf8(text)) throw std::runtime_error(name + ": the file is not UTF-8 text");
    CsvDataSet ds;
    std::vector<std::string> record;
    std::string field;
    size_t line = 1, i = 0;
    bool any = false;
    // The first record becomes the header, with its names stripped. Each later record must have
    // the header's field count. A record made of one empty field, such as a blank line, is
    // skipped, so "a,b\n1,2\n\n" yields one row.
    auto endRecord = [&] {
        record.push_back(std::move(field));
        field.clear();
        if (ds.names_.empty()) {
            if (record.size() > kMaxCsvColumns)
                throw std::runtime_error(name + ": more than " + std::to_string(kMaxCsvColumns) +
                                         " columns");
            for (auto& n : record)
                ds.names_.emplace_back(Strip(n));
        } else if (!(record.size() == 1 && record[0].empty())) {
            if (record.size() != ds.names_.size())
                throw std::runtime_error(
                    name + ", line " + std::to_string(line) + ": " + std::to_string(record.size()) +
                    " fields, the header has " + std::to_string(ds.names_.size()));
            ds.rows_.push_back(std::move(record));
        }
        record.clear();
        any = false;
    };
    while (i < text.size()) {
        const char c = text[i];
        // A quote opens a quoted field only at the very start of a field. Thus a"b and  "x" (with
        // a leading blank) keep their quotes as text, and "a"b gives ab.
        if (c == '"' && field.empty() && !any) {
            // Keeps the opening line, because line numbers advance inside the quotes.
            const size_t start = line;
            ++i;
            for (;;) {
                if (i >= text.size())
                    throw std::runtime_error(name + ", line " + std::to_string(start) +
                                             ": a quoted field is not closed");
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (text[i] == '\n') ++line;
                field += text[i++];
            }
            // Marks the field as present even when it is empty, so a closing "" still ends a final
            // record and a following quote stays literal.
            any = true;
            continue;
        }
        if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            any = false;
        } else if (c == '\n') {
            // With CR LF the CR was stored as text at the else branch and is dropped here. A CR
            // inside quotes is kept.
            if (!field.empty() && field.back() == '\r') field.pop_back();
            endRecord();
            ++line;
        } else {
            field += c;
            if (c != '\r') any = true;
        }
        ++i;
    }
    // Ends a last record that has no newline after it, as in "a,b\n1,2".
    if (!field.empty() || !record.empty() || any) endRecord();
    if (ds.names_.empty()) throw std::runtime_error(name + ": no header row");
    // Infers each column's type. Blank cells are skipped, a non-whole cell rules out integer, and
    // a non-number rules out both and stops the scan. For example, "1","2.5","" gives float;
    // "1","x" gives string; a column of only blanks, or a file without rows, gives integer.
    for (size_t k = 0; k < ds.names_.size(); ++k) {
        bool whole = true, number = true;
        for (const auto& row : ds.rows_) {
            const std::string_view v = Strip(row[k]);
            if (v.empty()) continue;
            double d;
            if (!IsWhole(v)) whole = false;
            if (!ParseNumber(v, d)) number = whole = false;
            if (!number) break;
        }
        ds.types_.push_back(whole ? KV_FT_INTEGER : number ? KV_FT_FLOAT : KV_FT_STRING);
    }
    return ds;
}

CsvDataSet CsvDataSet::FromFile(const std::string& path) {
    return FromText(ReadSourceFile(path, kMaxSourceFileBytes), path);
}

// Answers a shared empty string when the cursor is at end of data or the field is out of range, so
// callers never see a failure.
const std::string& CsvDataSet::Cell(int field) const {
    static const std::string empty;
    if (cursor_ >= rows_.size() || field < 0 || static_cast<size_t>(field) >= names_.size())
        return empty;
    return rows_[cursor_][static_cast<size_t>(field)];
}

const KvDataSetSource& CsvDataSet::Source() {
    source_.self = this;
    // A linear, case-blind search in which a null name counts as empty. The first of duplicate
    // header names wins, and -1 means none.
    source_.find_field = [](void* s, const char* name) {
        const std::string key = Key(name ? name : "");
        const auto& names = Self(s)->names_;
        for (size_t k = 0; k < names.size(); ++k)
            if (Key(names[k]) == key) return static_cast<int>(k);
        return -1;
    };
    source_.field_type = [](void* s, int f) { return Self(s)->Type(f); };
    source_.display_text = [](void* s, int f) { return Self(s)->Cell(f).c_str(); };
    source_.text_value = [](void* s, int f) { return Self(s)->Cell(f).c_str(); };
    // A blank or non-numeric cell reads as 0.0.
    source_.float_value = [](void* s, int f) {
        double d = 0;
        return ParseNumber(Self(s)->Cell(f), d) ? d : 0.0;
    };
    source_.is_blob = [](void*, int) { return 0; };
    // A mark is the cursor plus one, so 0 is never a mark. goto_mark accepts 1 to row count + 1;
    // with 3 rows, mark 4 is the end-of-data position.
    source_.get_mark = [](void* s, int64_t* mark) {
        *mark = static_cast<int64_t>(Self(s)->cursor_) + 1;
        return 0;
    };
    source_.goto_mark = [](void* s, int64_t mark) {
        if (mark < 1 || static_cast<size_t>(mark - 1) > Self(s)->rows_.size()) return 1;
        Self(s)->cursor_ = static_cast<size_t>(mark - 1);
        return 0;
    };
    source_.free_mark = [](void*, int64_t) {};
    source_.disable_controls = [](void* s) { Self(s)->disabled_ = true; };
    source_.enable_controls = [](void* s) { Self(s)->disabled_ = false; };
    source_.first = [](void* s) {
        Self(s)->cursor_ = 0;
        return 0;
    };
    source_.last = [](void* s) {
        // On an empty table the cursor stays 0, which equals the row count, so eof answers 1.
        Self(s)->cursor_ = Self(s)->rows_.empty() ? 0 : Self(s)->rows_.size() - 1;
        return 0;
    };
    source_.next = [](void* s) {
        // Stops at the row count, so repeated calls stay at end of data.
        if (Self(s)->cursor_ < Self(s)->rows_.size()) ++Self(s)->cursor_;
        return 0;
    };
    source_.eof = [](void* s) { return Self(s)->cursor_ >= Self(s)->rows_.size() ? 1 : 0; };
    source_.last_error = [](void*) { return ""; };
    return source_;
}

// The nodes are taken without recursion, so a deeply nested file costs no stack.
JsonTree JsonTree::FromText(std::string_view text, const std::string& name) {
    using Json = nlohmann::json;
    // The parser itself keeps its own stack; its depth is capped through the callback.
    Json doc;
    try {
        // The depth error is not a Json::exception, so it passes the catch below with its own
        // message.
        doc = Json::parse(text, [&](int depth, Json::parse_event_t, Json&) {
            if (depth > kMaxJsonDepth)
                throw std::runtime_error(name + ": nested deeper than " +
                                         std::to_string(kMaxJsonDepth) + " levels");
            return true;
        });
    } catch (const Json::exception& e) {
        throw std::runtime_error(name + ": " + e.what());
    }
    auto fail = [&](const std::string& what) { return std::runtime_error(name + ": " + what); };
    if (!doc.is_object()) throw fail("the file must hold one object");
    // Integers go through long long, other numbers through dump (1.5 gives "1.5"), and Booleans
    // become "1" or "0". Arrays and objects are rejected.
    auto text_of = [&](const Json& v) -> std::string {
        if (v.is_string()) return v.get<std::string>();
        if (v.is_null()) return "";
        if (v.is_number_integer()) return std::to_string(v.get<long long>());
        if (v.is_number()) return v.dump();
        if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
        throw fail("a value must be a text, number, Boolean or null");
    };
    // An absent key gives def, a Boolean gives 1 or 0, and whole numbers outside ±1,000,000 are
    // rejected.
    auto int_of = [&](const Json& o, const char* key, int def) {
        if (!o.contains(key)) return def;
        const Json& v = o[key];
        if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
        if (!v.is_number_integer())
            throw fail(std::string("\"") + key + "\" must be a whole number");
        const long long n = v.get<long long>();
        if (n < -1000000 || n > 1000000) throw fail(std::string("\"") + key + "\" is out of range");
        return static_cast<int>(n);
    };
    JsonTree t;
    if (doc.contains("caption")) t.caption_ = text_of(doc["caption"]);
    if (doc.contains("columns")) {
        if (!doc["columns"].is_array()) throw fail("\"columns\" must be a list");
        for (const Json& c : doc["columns"]) {
            if (!c.is_object()) throw fail("each column must be an object");
            Column col;
            col.visible = int_of(c, "visible", 1);
            // A column without "placement" gets 3 here, not the struct's 0, because int_of always
            // assigns.
            col.placement = int_of(c, "placement", 3);
            col.width = int_of(c, "width", 70);
            col.alignment = int_of(c, "alignment", 0);
            if (c.contains("caption")) col.caption = text_of(c["caption"]);
            if (c.contains("field")) col.field = text_of(c["field"]);
            t.columns_.push_back(std::move(col));
        }
    }
    // The root has level 0 and no values, so the file's top-level nodes become level 1.
    t.nodes_.emplace_back();  // the root
    struct Pending {
        const Json* list;
        int64_t parent;
    };
    // An explicit stack of node lists. Siblings get consecutive ids, and the list pushed last is
    // expanded first. With [A{children:[C]}, B{children:[D]}], A=1 and B=2, then D=3 and C=4; each
    // children vector still follows file order.
    std::vector<Pending> work;
    if (doc.contains("nodes")) work.push_back(Pending{&doc["nodes"], 0});
    while (!work.empty()) {
        const Pending p = work.back();
        work.pop_back();
        // Checked when popped, so nodes from earlier lists may already exist, but the whole parse
        // fails anyway.
        if (!p.list->is_array()) throw fail("\"nodes\" and \"children\" must be lists");
        for (const Json& n : *p.list) {
            if (!n.is_object()) throw fail("each node must be an object");
            if (t.nodes_.size() >= kMaxTreeNodes)
                throw fail("more than " + std::to_string(kMaxTreeNodes) + " nodes");
            const auto id = static_cast<int64_t>(t.nodes_.size());
            Node node;
            // Parents are referenced by index, not by reference, because push_back below can
            // reallocate nodes_.
            node.level = t.nodes_[static_cast<size_t>(p.parent)].level + 1;
            if (n.contains("values")) {
                if (!n["values"].is_object()) throw fail("\"values\" must be an object");
                // Keys are upper-cased, so keys that differ only in case fold into one entry.
                for (const auto& [k, v] : n["values"].items())
                    node.values[Key(k)] = text_of(v);
            }
            t.nodes_.push_back(std::move(node));
            t.nodes_[static_cast<size_t>(p.parent)].children.push_back(id);
            // The pointer into doc stays valid because doc is not changed while the stack is
            // worked off.
            if (n.contains("children")) work.push_back(Pending{&n["children"], id});
        }
    }
    return t;
}

JsonTree JsonTree::FromFile(const std::string& path) {
    return FromText(ReadSourceFile(path, kMaxSourceFileBytes), path);
}

const KvTreeSource& JsonTree::Source() {
    source_.self = this;
    source_.column_count = [](void* s) { return static_cast<int>(Self(s)->columns_.size()); };
    // Answers 1 for a bad index or a null out. The caption and field pointers refer to the tree's
    // own strings.
    source_.column = [](void* s, int i, KvTreeColumn* out) {
        const auto& cols = Self(s)->columns_;
        if (i < 0 || static_cast<size_t>(i) >= cols.size() || !out) return 1;
        const Column& c = cols[static_cast<size_t>(i)];
        *out = KvTreeColumn{c.visible,   c.placement,       c.width,
                            c.alignment, c.caption.c_str(), c.field.c_str()};
        return 0;
    };
    source_.caption = [](void* s) { return Self(s)->caption_.c_str(); };
    // An unknown node answers 0, like a leaf.
    source_.child_count = [](void* s, int64_t node) {
        const auto& nodes = Self(s)->nodes_;
        if (node < 0 || static_cast<size_t>(node) >= nodes.size()) return 0;
        return static_cast<int>(nodes[static_cast<size_t>(node)].children.size());
    };
    // On failure out is left unwritten and the reason is kept for last_error.
    source_.child = [](void* s, int64_t node, int i, int64_t* out) {
        JsonTree* t = Self(s);
        if (node < 0 || static_cast<size_t>(node) >= t->nodes_.size()) {
            t->error_ = "no node " + std::to_string(node);
            return 1;
        }
        const auto& ch = t->nodes_[static_cast<size_t>(node)].children;
        if (i < 0 || static_cast<size_t>(i) >= ch.size()) {
            t->error_ = "no child " + std::to_string(i);
            return 1;
        }
        *out = ch[static_cast<size_t>(i)];
        return 0;
    };
    source_.level = [](void* s, int64_t node) {
        const auto& nodes = Self(s)->nodes_;
        if (node < 0 || static_cast<size_t>(node) >= nodes.size()) return 0;
        return nodes[static_cast<size_t>(node)].level;
    };
    // The field name is upper-cased like the stored keys, so the look-up is case-blind. An unknown
    // node or field answers an empty text.
    source_.value = [](void* s, int64_t node, const char* field) {
        static const std::string empty;
        const auto& nodes = Self(s)->nodes_;
        if (node < 0 || static_cast<size_t>(node) >= nodes.size() || !field) return empty.c_str();
        const auto& values = nodes[static_cast<size_t>(node)].values;
        const auto it = values.find(Key(field));
        return it == values.end() ? empty.c_str() : it->second.c_str();
    };
    // error_ is set only by a failed child call and is never cleared by a later successful one.
    source_.last_error = [](void* s) { return Self(s)->error_.c_str(); };
    return source_;
}

}  // namespace kelvo::automation
