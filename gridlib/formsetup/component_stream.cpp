/*
 * Reads and writes the binary component stream declared in the header. Reader walks the bytes with
 * one cursor by recursive descent: stream checks the signature, component reads the optional flag
 * prefix, class, name, properties and children, and value dispatches on the type byte, recursing
 * for lists and collections. Every nesting step goes through enter with a depth, so components,
 * values and collection items share one limit. Writer produces the same layout into a string, and
 * the StreamValue helpers build and inspect values without touching bytes.
 */
#include "component_stream.h"

#include <cassert>

#include "byte_cursor.h"
#include "text/cp1251.h"

namespace zentra::formsetup {

namespace {

using namespace zentra::text;
using Cursor = ByteCursor<StreamError>;

// Every read error goes through here, so each StreamError message ends with the cursor position at
// the moment of failure, after whatever bytes of the item were already consumed.
[[noreturn]] void fail(const Cursor& in, const std::string& what) {
    throw StreamError(what + " на смещении " + std::to_string(in.position()));
}

// ASCII case-blind comparison: property names of the stream are identifiers.
bool sameName(std::string_view a, std::string_view b) {
    // Only the bytes A to Z are folded to lower case; cp1251 letters above 0x7F compare exactly,
    // so two Cyrillic names that differ only in case do not match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto la = static_cast<unsigned char>(a[i]), lb = static_cast<unsigned char>(b[i]);
        if (la >= 'A' && la <= 'Z') la = static_cast<unsigned char>(la + 32);
        if (lb >= 'A' && lb <= 'Z') lb = static_cast<unsigned char>(lb + 32);
        if (la != lb) return false;
    }
    return true;
}

// Each method consumes exactly its own item and leaves the shared cursor at the next one, so the
// calls must follow the stream's layout in order.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : in_(bytes) {}

    // Signature, then one component, then nothing.
    StreamComponent stream() {
        if (in_.take(4, "сигнатура") != "TPF0") fail(in_, "нет сигнатуры TPF0");
        StreamComponent c = component(0);
        // Trailing bytes are refused rather than ignored, so a stream is accepted only when the
        // root component's end marker is its last byte.
        if (!in_.atEnd()) fail(in_, "лишние данные после компонента");
        return c;
    }

  private:
    std::string shortString(const char* what) {
        // A length byte of 0 to 255 followed by that many bytes; an empty result is possible here,
        // and each caller decides whether empty is allowed.
        const uint8_t n = in_.u8(what);
        return std::string(in_.take(n, what));
    }

    // A 4-byte length, checked against the bytes left before anything is allocated.
    size_t length(const char* what) {
        // The four bytes are reinterpreted as signed 32-bit, so 0xFFFFFFFF gives -1 and is refused
        // instead of becoming a length near four billion.
        const int64_t n = static_cast<int32_t>(in_.uint(4, what));
        if (n < 0) fail(in_, std::string("отрицательная длина (") + what + ")");
        // need checks the count against the bytes left before the caller's take builds a string of
        // that size.
        in_.need(static_cast<size_t>(n), what);
        return static_cast<size_t>(n);
    }

    void enter(int depth) {
        // The root component is depth 0; with kMaxStreamDepth at 64, depth 65 fails, which bounds
        // the recursion of component, value and item together.
        if (depth > kMaxStreamDepth) fail(in_, "слишком глубокая вложенность");
    }

    StreamComponent component(int depth) {
        enter(depth);
        StreamComponent c;
        // Peeked, not read: a byte whose high nibble is F is a flag prefix, anything else is
        // already the class name's length byte.
        const uint8_t first = in_.peek("заголовок компонента");
        if ((first & 0xF0) == 0xF0) {
            in_.u8("флаги");
            c.filerFlags = first & 0x0F;
            // Flag bit 0x02 means a child position follows as an ordinary typed value, and it must
            // be one of the integer types.
            if (c.filerFlags & 0x02) {
                StreamValue pos = value(depth + 1);
                if (!pos.asInt()) fail(in_, "позиция дочернего компонента не число");
                c.childPos = *pos.asInt();
            }
        }
        c.className = shortString("класс");
        c.name = shortString("имя");
        properties(c.properties, depth);
        // Children continue until a 0 byte, which ends the child list and is consumed after the
        // loop.
        while (in_.peek("дочерние компоненты") != 0)
            c.children.push_back(component(depth + 1));
        in_.u8("конец списка");
        return c;
    }

    // Properties up to the 0 that ends them.
    void properties(std::vector<StreamProperty>& out, int depth) {
        // The peeked byte is the next name's length byte; 0 ends the properties and is consumed
        // after the loop.
        while (in_.peek("свойства") != 0) {
            StreamProperty p;
            p.name = shortString("имя свойства");
            if (p.name.empty()) fail(in_, "пустое имя свойства");
            p.value = value(depth + 1);
            out.push_back(std::move(p));
        }
        in_.u8("конец свойств");
    }

    StreamValue value(int depth) {
        enter(depth);
        StreamValue v;
        const uint8_t t = in_.u8("тип значения");
        // Type bytes above Double (21) are refused, so the cast below always yields one of the
        // declared enumerators.
        if (t > static_cast<uint8_t>(VaType::Double))
            fail(in_, "неизвестный тип значения " + std::to_string(t));
        v.type = static_cast<VaType>(t);
        switch (v.type) {
            case VaType::Null:
            case VaType::Nil:
                break;
            case VaType::False:
            case VaType::True:
                // Booleans also set integer to 0 or 1, as Bool does, so operator== treats read and
                // constructed booleans alike.
                v.integer = v.type == VaType::True;
                break;
            case VaType::Int8:
                // Each width is read unsigned and cast to its signed type, which sign-extends: an
                // Int8 byte 0xFE becomes -2.
                v.integer = static_cast<int8_t>(in_.uint(1, "целое"));
                break;
            case VaType::Int16:
                v.integer = static_cast<int16_t>(in_.uint(2, "целое"));
                break;
            case VaType::Int32:
                v.integer = static_cast<int32_t>(in_.uint(4, "целое"));
                break;
            case VaType::Int64:
                v.integer = in_.i64("целое");
                break;
            case VaType::Extended:
                // Floating and currency values stay as their raw bytes of fixed size, so they are
                // written back unchanged with no conversion.
                v.text = in_.take(10, "число");
                break;
            case VaType::Single:
                v.text = in_.take(4, "число");
                break;
            case VaType::Currency:
            case VaType::Date:
            case VaType::Double:
                v.text = in_.take(8, "число");
                break;
            case VaType::String:
            case VaType::Ident:
                v.text = shortString("строка");
                break;
            case VaType::Binary:
            case VaType::LString:
            case VaType::Utf8String:
                // length checks the 4-byte count against the bytes left before take builds the
                // string.
                v.text = in_.take(length("строка"), "строка");
                break;
            case VaType::WString: {
                const int64_t units = static_cast<int32_t>(in_.uint(4, "строка"));
                if (units < 0) fail(in_, "отрицательная длина строки");
                // Two bytes per unit are checked before resize, so a count of 1,000,000 with ten
                // bytes left fails without allocating.
                in_.need(static_cast<size_t>(units) * 2, "строка");
                v.wide.resize(static_cast<size_t>(units));
                for (auto& u : v.wide)
                    u = static_cast<char16_t>(in_.uint(2, "строка"));
                break;
            }
            case VaType::Set:
                // Members run until an empty short string, which is a single 0 byte.
                for (;;) {
                    std::string s = shortString("множество");
                    if (s.empty()) break;
                    v.set.push_back(std::move(s));
                }
                break;
            case VaType::List:
                // Elements are full typed values one level deeper; a 0 type byte ends the list, so
                // Null can never appear as an element.
                while (in_.peek("список") != 0)
                    v.list.push_back(value(depth + 1));
                in_.u8("конец списка");
                break;
            case VaType::Collection:
                // Each item starts with an optional order value or the List marker; a 0 in that
                // place ends the collection.
                while (in_.peek("коллекция") != 0)
                    v.items.push_back(item(depth + 1));
                in_.u8("конец коллекции");
                break;
        }
        return v;
    }

    // An optional order value, the list marker, the item's properties up to a 0.
    CollectionItem item(int depth) {
        enter(depth);
        CollectionItem it;
        const uint8_t t = in_.peek("элемент коллекции");
        // Only Int8, Int16 and Int32 type bytes start an order value; an Int64 there falls through
        // to the marker check and fails.
        if (t == static_cast<uint8_t>(VaType::Int8) || t == static_cast<uint8_t>(VaType::Int16) ||
            t == static_cast<uint8_t>(VaType::Int32))
            it.order = value(depth + 1);
        // The List type byte marks the item's start; its properties then end with their own 0.
        if (in_.u8("элемент коллекции") != static_cast<uint8_t>(VaType::List))
            fail(in_, "нет начала элемента коллекции");
        properties(it.properties, depth);
        return it;
    }

    Cursor in_;
};

// Builds the stream body in out_ in the layout Reader expects; take moves the result out, so it is
// called once after writing.
class Writer {
  public:
    std::string take() { return std::move(out_); }

    void component(const StreamComponent& c) {
        // The prefix byte is written only when there is a flag or a child position, and bit 0x02
        // is added whenever childPos is present. Example: filerFlags 0x01 and childPos 3 give
        // 0xF3, then type byte Int8 and the byte 3.
        if (c.filerFlags != 0 || c.childPos) {
            const uint8_t flags = c.filerFlags | (c.childPos ? 0x02 : 0);
            out_.push_back(static_cast<char>(0xF0 | flags));
            if (c.childPos) value(StreamValue::Int(*c.childPos));
        }
        shortString(c.className);
        shortString(c.name);
        properties(c.properties);
        for (const auto& child : c.children)
            component(child);
        // 0 ends the child list; properties already wrote their own 0 before the children.
        out_.push_back('\0');
    }

  private:
    void shortString(std::string_view s) {
        // More than 255 bytes cannot fit the single length byte, so writing stops with StreamError
        // instead of truncating.
        if (s.size() > 255) throw StreamError("строка длиннее 255 байт: " + std::string(s));
        out_.push_back(static_cast<char>(s.size()));
        out_.append(s);
    }
    void properties(const std::vector<StreamProperty>& props) {
        for (const auto& p : props) {
            // An empty name would write a 0 length byte, which Reader takes as the end of the
            // properties.
            assert(!p.name.empty());
            shortString(p.name);
            value(p.value);
        }
        out_.push_back('\0');
    }
    void value(const StreamValue& v) {
        out_.push_back(static_cast<char>(v.type));
        switch (v.type) {
            case VaType::Null:
            case VaType::Nil:
            case VaType::False:
            case VaType::True:
                break;
            case VaType::Int8:
                // The value goes in as its unsigned 64-bit pattern with the type's byte count, the
                // same widths Reader reads back and sign-extends.
                putUint(out_, static_cast<uint64_t>(v.integer), 1);
                break;
            case VaType::Int16:
                putUint(out_, static_cast<uint64_t>(v.integer), 2);
                break;
            case VaType::Int32:
                putUint(out_, static_cast<uint64_t>(v.integer), 4);
                break;
            case VaType::Int64:
                putUint(out_, static_cast<uint64_t>(v.integer), 8);
                break;
            case VaType::Extended:
            case VaType::Single:
            case VaType::Currency:
            case VaType::Date:
            case VaType::Double: {
                const size_t size = v.type == VaType::Extended ? 10
                                    : v.type == VaType::Single ? 4
                                                               : 8;
                // Raw numbers must have exactly the size Reader takes for their type (Extended 10,
                // Single 4, the rest 8), or every later byte would be read out of place.
                if (v.text.size() != size) throw StreamError("неверный размер числа");
                out_.append(v.text);
                break;
            }
            case VaType::String:
            case VaType::Ident:
                shortString(v.text);
                break;
            case VaType::Binary:
            case VaType::LString:
            case VaType::Utf8String:
                // These carry a 4-byte length instead of a length byte, so texts past 255 bytes,
                // such as the LString values Str builds, are written here.
                putUint(out_, v.text.size(), 4);
                out_.append(v.text);
                break;
            case VaType::WString:
                putUint(out_, v.wide.size(), 4);
                for (char16_t u : v.wide)
                    putUint(out_, u, 2);
                break;
            case VaType::Set:
                for (const auto& s : v.set) {
                    // An empty member would write the 0 byte that ends the set, so it is refused.
                    if (s.empty()) throw StreamError("пустой элемент множества");
                    shortString(s);
                }
                out_.push_back('\0');
                break;
            case VaType::List:
                for (const auto& e : v.list)
                    value(e);
                out_.push_back('\0');
                break;
            case VaType::Collection:
                for (const auto& it : v.items) {
                    // An order value is written only when the item has one; the List marker and
                    // the properties with their own 0 follow, and one more 0 ends the collection.
                    if (it.order) value(*it.order);
                    out_.push_back(static_cast<char>(VaType::List));
                    properties(it.properties);
                }
                out_.push_back('\0');
                break;
        }
    }

    std::string out_;
};

}  // namespace

StreamValue StreamValue::Int(int64_t v) {
    StreamValue r;
    r.integer = v;
    // Picks the narrowest type whose signed range holds v: 100 gives Int8, 200 Int16, 70000 Int32
    // and 3000000000 Int64.
    if (v >= INT8_MIN && v <= INT8_MAX)
        r.type = VaType::Int8;
    else if (v >= INT16_MIN && v <= INT16_MAX)
        r.type = VaType::Int16;
    else if (v >= INT32_MIN && v <= INT32_MAX)
        r.type = VaType::Int32;
    else
        r.type = VaType::Int64;
    return r;
}

StreamValue StreamValue::Bool(bool v) {
    StreamValue r;
    r.type = v ? VaType::True : VaType::False;
    r.integer = v;
    return r;
}

StreamValue StreamValue::Str(std::string cp1251) {
    StreamValue r;
    // A 300-byte text becomes LString, since a short string's length byte cannot hold 300.
    r.type = cp1251.size() > 255 ? VaType::LString : VaType::String;
    r.text = std::move(cp1251);
    return r;
}

StreamValue StreamValue::Id(std::string name) {
    StreamValue r;
    r.type = VaType::Ident;
    r.text = std::move(name);
    return r;
}

std::optional<int64_t> StreamValue::asInt() const {
    // False and True are not integers here, even though their integer member is set.
    switch (type) {
        case VaType::Int8:
        case VaType::Int16:
        case VaType::Int32:
        case VaType::Int64:
            return integer;
        default:
            return std::nullopt;
    }
}

std::optional<bool> StreamValue::asBool() const {
    if (type == VaType::True) return true;
    if (type == VaType::False) return false;
    return std::nullopt;
}

std::optional<std::string> StreamValue::asText() const {
    // String and LString return their bytes as they are; Utf8String that is not valid UTF-8 gives
    // an empty string rather than nullopt; WString goes through UTF-8 to cp1251 with each
    // surrogate unit replaced by '?', so a surrogate pair becomes two question marks.
    switch (type) {
        case VaType::String:
        case VaType::LString:
            return text;
        case VaType::Utf8String:
            return text::isValidUtf8(text) ? text::utf8ToCp1251Replacing(text) : std::string();
        case VaType::WString: {
            std::string utf8;
            for (char16_t u : wide)
                text::appendUtf8(utf8, (u >= 0xD800 && u <= 0xDFFF) ? U'?' : char32_t(u));
            return text::utf8ToCp1251Replacing(utf8);
        }
        default:
            return std::nullopt;
    }
}

bool StreamValue::operator==(const StreamValue& o) const {
    // Every member is compared, including those the type does not use, so two Int8 values that
    // differ only in leftover text are unequal.
    return type == o.type && integer == o.integer && text == o.text && wide == o.wide &&
           set == o.set && list == o.list && items == o.items;
}

const StreamValue* CollectionItem::find(std::string_view name) const {
    // Linear search that returns the first match among duplicate names; the pointer leads into
    // properties and stays valid only while that vector is unchanged.
    for (const auto& p : properties)
        if (sameName(p.name, name)) return &p.value;
    return nullptr;
}

const StreamValue* StreamComponent::find(std::string_view name) const {
    // Searches only this component's own properties, never its children.
    for (const auto& p : properties)
        if (sameName(p.name, name)) return &p.value;
    return nullptr;
}

StreamComponent readComponentStream(std::string_view bytes) {
    // A fresh Reader per call; any StreamError from it reaches the caller.
    return Reader(bytes).stream();
}

std::string writeComponentStream(const StreamComponent& component) {
    Writer w;
    // The signature goes first and the Writer's body after it; a StreamError from the Writer means
    // no stream is returned.
    std::string out = "TPF0";
    w.component(component);
    return out + w.take();
}

}  // namespace zentra::formsetup
