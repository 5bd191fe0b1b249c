// The form text of report dialogs: nested object blocks, each with a component name and class,
// property assignments and a closing "end". Report files are written by people and travel
// between machines, so the reader treats the text as untrusted: every length, count and depth
// is limited, and any fault ends in FormTextError with its line and column, never a crash.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::forms {

enum class ValueKind { Integer, Float, String, Identifier, Set, List, Collection, Binary };

struct FormProperty;

// One property value. Only the members of its kind are filled.
struct FormValue {
    ValueKind kind = ValueKind::Integer;
    long long integer = 0;                           // Integer
    double number = 0;                               // Float
    std::string text;                                // String (UTF-8), Identifier, Binary (bytes)
    std::vector<std::string> names;                  // Set: its element names, as written
    std::vector<FormValue> items;                    // List
    std::vector<std::vector<FormProperty>> entries;  // Collection: the properties of each item
};

struct FormProperty {
    std::string name;  // dotted as written: "Font.Style", "Items.Strings"
    FormValue value;
    int line = 0;
};

struct FormObject {
    enum class Kind { Object, Inherited, Inline };
    Kind kind = Kind::Object;
    std::string name;       // empty when the block names only a class
    std::string className;  // as written
    int line = 0;
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;

    // The last assignment of `name` (letter case ignored), or null.
    const FormValue* find(std::string_view name) const;
};

// Bounds of what one form text may hold. The defaults are far above any real dialog.
struct FormLimits {
    size_t maxSource = 4u << 20;     // bytes of form text
    int maxDepth = 32;               // nesting of objects and of values inside values
    size_t maxLiteral = 256u << 10;  // bytes of one string (UTF-8) or one binary value
    size_t maxObjects = 10000;       // object blocks in the whole text
    size_t maxItems = 100000;        // list, set and collection entries in the whole text
};

// A form text that cannot be read. what() is UTF-8 and names the line and column.
class FormTextError : public std::runtime_error {
  public:
    FormTextError(const std::string& message, int line, int column);
    int line() const { return line_; }
    int column() const { return column_; }

  private:
    int line_;
    int column_;
};

// Reads one object block (and what it nests) from cp1251 form text; only blanks may follow it.
// Strings come back as UTF-8: quoted characters are cp1251, "#nnn" is a Unicode code point.
FormObject parseFormText(std::string_view cp1251, const FormLimits& limits = {});

}  // namespace kelvo::forms
