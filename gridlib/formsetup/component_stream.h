// The binary component stream of form resources: "TPF0", then a component (class and name as
// short strings, its properties, its children). The settings store keeps the state of listed
// components in this form. Reading checks every size and count against the bytes left and
// limits nesting, so a damaged or hostile stream ends in StreamError, never in a huge
// allocation or a deep recursion. Texts are cp1251 bytes, wide strings UTF-16 units.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::formsetup {

// A stream that cannot be read; the message is UTF-8 and names the offset.
class StreamError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The value type bytes of the stream.
enum class VaType : uint8_t {
    Null = 0,
    List = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Extended = 5,  // ten-byte float, kept as raw bytes
    String = 6,    // short string: length byte + bytes
    Ident = 7,
    False = 8,
    True = 9,
    Binary = 10,  // 4-byte length + bytes
    Set = 11,     // short strings up to an empty one
    LString = 12,
    Nil = 13,
    Collection = 14,
    Single = 15,    // four-byte float
    Currency = 16,  // eight-byte integer, ten-thousandths
    Date = 17,      // eight-byte float
    WString = 18,   // 4-byte count of UTF-16 units + units
    Int64 = 19,
    Utf8String = 20,
    Double = 21,  // eight-byte float
};

// Nesting deeper than this (components, lists, collections together) is refused.
inline constexpr int kMaxStreamDepth = 64;

struct StreamProperty;
struct CollectionItem;

// One value. Which members are used depends on `type`: `integer` for the integer types and
// booleans, `text` for strings, identifiers and binary data (and the raw little-endian bytes of
// Extended, Single, Currency, Date and Double), `wide` for WString, `set` for Set, `list` for
// List, `items` for Collection.
struct StreamValue {
    VaType type = VaType::Null;
    int64_t integer = 0;
    std::string text;
    std::u16string wide;
    std::vector<std::string> set;
    std::vector<StreamValue> list;
    std::vector<CollectionItem> items;

    static StreamValue Int(int64_t v);  // the smallest integer type that holds v
    static StreamValue Bool(bool v);
    static StreamValue Str(std::string cp1251);  // String, or LString past 255 bytes
    static StreamValue Id(std::string name);
    // The value as an integer when it is one of the integer types.
    std::optional<int64_t> asInt() const;
    // The value as a boolean when it is False or True.
    std::optional<bool> asBool() const;
    // The value as cp1251 text when it is a string of any kind (wide and UTF-8 converted;
    // characters cp1251 cannot hold become '?').
    std::optional<std::string> asText() const;

    bool operator==(const StreamValue&) const;
};

struct StreamProperty {
    std::string name;  // dotted for properties of sub-objects: "Title.Caption"
    StreamValue value;
    bool operator==(const StreamProperty&) const = default;
};

// One collection item: an optional order value, then its properties.
struct CollectionItem {
    std::optional<StreamValue> order;
    std::vector<StreamProperty> properties;
    bool operator==(const CollectionItem&) const = default;
    // The property of that name (compared ignoring ASCII case), or null.
    const StreamValue* find(std::string_view name) const;
};

struct StreamComponent {
    uint8_t filerFlags = 0;           // 0, or the low nibble of an 0xF_ prefix byte
    std::optional<int64_t> childPos;  // present with the child-position flag
    std::string className;
    std::string name;
    std::vector<StreamProperty> properties;
    std::vector<StreamComponent> children;
    bool operator==(const StreamComponent&) const = default;
    // The property of that name (compared ignoring ASCII case), or null.
    const StreamValue* find(std::string_view name) const;
};

// Reads a whole stream ("TPF0" + one component); bytes after it are an error.
StreamComponent readComponentStream(std::string_view bytes);

// Writes a component as a stream beginning with "TPF0". Short strings longer than 255 bytes
// are refused with StreamError.
std::string writeComponentStream(const StreamComponent& component);

}  // namespace zentra::formsetup
