// The component stream reader against bytes put together by hand in the test (every value
// type), the writer against the same bytes, damaged streams, and the per-class whitelist.
#include <gtest/gtest.h>

#include <string>

#include "component_state.h"
#include "component_stream.h"

namespace zentra::formsetup {
namespace {

// An independent little writer of the stream format, byte by byte.
struct Bytes {
    // The bytes built so far. Each helper appends and returns *this so calls can be chained.
    std::string b;
    Bytes& raw(std::string_view s) {
        b += s;
        return *this;
    }
    Bytes& u8(int v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    // Writes the low `n` bytes of `v`, least significant first. For example, le(0x1234, 2) appends
    // 0x34 and then 0x12.
    Bytes& le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    // A short string is a one-byte length followed by the bytes. Lengths over 255 are truncated by
    // the char cast, so longer text needs the long string type used for "Long".
    Bytes& ss(std::string_view s) { return u8(static_cast<int>(s.size())).raw(s); }
};

// Every value type once, in a component with one child.
std::string everyTypeStream() {
    Bytes s;
    // Signature, then class name and component name as short strings. Each property after that is
    // a short-string name, a one-byte type code and the payload for that type.
    s.raw("TPF0").ss("TDBGridEx").ss("dbgProducts");
    s.ss("Tag").u8(2).u8(0xFE);                                                          // Int8 -2
    s.ss("Left").u8(3).le(0x1234, 2);                                                    // Int16
    s.ss("Width").u8(4).le(0x12345678, 4);                                               // Int32
    s.ss("Big").u8(19).le(0x0102030405060708, 8);                                        // Int64
    s.ss("Ext").u8(5).raw(std::string("\x00\x00\x00\x00\x00\x00\x00\x80\xFF\x3F", 10));  // 1.0
    s.ss("Hint").u8(6).ss("\xCF\xF0\xE8\xE2\xE5\xF2");  // "Привет" in cp1251
    s.ss("Align").u8(7).ss("alClient");
    // Types 8 and 9 have no payload; the type code alone carries the value, as the asBool checks
    // below show.
    s.ss("Ctl3D").u8(8);
    s.ss("Visible").u8(9);
    // A binary value is a four-byte length followed by that many bytes. Here the payload includes
    // a zero byte, so the std::string length constructor is needed.
    s.ss("Data").u8(10).le(3, 4).raw(std::string("\x00\x01\x02", 3));
    // A set is a run of short-string names ended by an empty name, which u8(0) writes as a zero
    // length.
    s.ss("Options").u8(11).ss("dgTitles").ss("dgEditing").u8(0);
    // 300 bytes will not fit a one-byte length, so this checks the four-byte-length form.
    s.ss("Long").u8(12).le(300, 4).raw(std::string(300, 'x'));
    s.ss("PopupMenu").u8(13);
    s.ss("Columns").u8(14);
    // A collection item starts with marker 1 and its properties end with 0.
    s.u8(1).ss("FieldName").u8(6).ss("FNAME").ss("Width").u8(2).le(120, 1).u8(0);
    // The second item is preceded by an order value, written as an Int8 of 5, before its marker 1.
    // The test expects it in `order`.
    s.u8(2).u8(5).u8(1).ss("Title.Caption").u8(6).ss("Name").u8(0);  // with an order value
    // This zero ends the collection.
    s.u8(0);
    s.ss("Sngl").u8(15).le(0x3F800000, 4);
    s.ss("Price").u8(16).le(12500, 8);
    s.ss("When").u8(17).le(0x40E5F54000000000, 8);
    // The count here is in two-byte units (2 units, 4 bytes), not in bytes.
    s.ss("Wide").u8(18).le(2, 4).le(0x041F, 2).le(0x0020, 2);
    s.ss("Utf").u8(20).le(4, 4).raw("\xD0\x9F\xD0\xB8");  // "Пи"
    s.ss("Dbl").u8(21).le(0x3FF8000000000000, 8);
    // A list (type 1) holding an Int8 7 and the string "a", closed by 0. That gives the two
    // entries the test expects.
    s.ss("Items").u8(1).u8(2).u8(7).u8(6).ss("a").u8(0);
    s.ss("Nothing").u8(0);
    s.u8(0);  // end of properties
    // A child has no signature of its own. It is a class name, a name, its properties ended by 0
    // and its own children ended by 0.
    s.raw("").ss("TPanel").ss("pBottom").ss("Height").u8(2).u8(41).u8(0).u8(0);  // child
    s.u8(0);                                                                     // end of children
    return s.b;
}

TEST(ComponentStream, ReadsEveryTypeAndWritesTheSameBytes) {
    const std::string bytes = everyTypeStream();
    const StreamComponent c = readComponentStream(bytes);
    EXPECT_EQ(c.className, "TDBGridEx");
    EXPECT_EQ(c.name, "dbgProducts");
    // The lower-case "tag" finds "Tag", so property lookup ignores case.
    EXPECT_EQ(c.find("tag")->asInt(), -2);
    EXPECT_EQ(c.find("Left")->asInt(), 0x1234);
    EXPECT_EQ(c.find("Width")->asInt(), 0x12345678);
    EXPECT_EQ(c.find("Big")->asInt(), 0x0102030405060708);
    EXPECT_EQ(c.find("Ext")->text.size(), 10u);
    EXPECT_EQ(c.find("Hint")->asText(), "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(c.find("Align")->type, VaType::Ident);
    EXPECT_EQ(c.find("Align")->text, "alClient");
    EXPECT_EQ(c.find("Ctl3D")->asBool(), false);
    EXPECT_EQ(c.find("Visible")->asBool(), true);
    EXPECT_EQ(c.find("Data")->text, std::string("\x00\x01\x02", 3));
    EXPECT_EQ(c.find("Options")->set, (std::vector<std::string>{"dgTitles", "dgEditing"}));
    EXPECT_EQ(c.find("Long")->asText(), std::string(300, 'x'));
    EXPECT_EQ(c.find("PopupMenu")->type, VaType::Nil);
    const StreamValue* cols = c.find("Columns");
    ASSERT_EQ(cols->items.size(), 2u);
    EXPECT_FALSE(cols->items[0].order);
    EXPECT_EQ(cols->items[0].find("FieldName")->asText(), "FNAME");
    EXPECT_EQ(cols->items[0].find("Width")->asInt(), 120);
    ASSERT_TRUE(cols->items[1].order);
    EXPECT_EQ(cols->items[1].order->asInt(), 5);
    EXPECT_EQ(cols->items[1].find("Title.Caption")->asText(), "Name");
    EXPECT_EQ(c.find("Sngl")->text.size(), 4u);
    EXPECT_EQ(c.find("Price")->text.size(), 8u);
    EXPECT_EQ(c.find("Wide")->asText(), "\xCF ");
    EXPECT_EQ(c.find("Utf")->asText(), "\xCF\xE8");
    EXPECT_EQ(c.find("Items")->list.size(), 2u);
    EXPECT_EQ(c.find("Nothing")->type, VaType::Null);
    ASSERT_EQ(c.children.size(), 1u);
    EXPECT_EQ(c.children[0].find("Height")->asInt(), 41);

    // Byte-for-byte equality with the input means the writer must choose the same type code for
    // each value as the input, including the order value and the Nil and Null types.
    EXPECT_EQ(writeComponentStream(c), bytes);
}

TEST(ComponentStream, FilerFlagsAndChildPositionRoundTrip) {
    Bytes s;
    // The 0xF3 byte and the Int8 4 after it are read into filerFlags 3 and childPos 4. Writing
    // must restore both exactly.
    s.raw("TPF0").u8(0xF3).u8(2).u8(4).ss("TForm").ss("f").u8(0).u8(0);
    const StreamComponent c = readComponentStream(s.b);
    EXPECT_EQ(c.filerFlags, 3);
    EXPECT_EQ(c.childPos, 4);
    EXPECT_EQ(writeComponentStream(c), s.b);
}

TEST(ComponentStream, EveryTruncationIsRefused) {
    const std::string bytes = everyTypeStream();
    // Every strict prefix is tried, including the empty one and one that lacks only the final
    // zero. Each must throw, never return a partial component.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(readComponentStream(bytes.substr(0, n)), StreamError) << n;
}

TEST(ComponentStream, DamagedStreamsAreRefused) {
    // Wraps raw value bytes as the only property "P" of a minimal component, so each case below
    // damages a single value.
    auto withProp = [](std::string_view valueBytes) {
        Bytes s;
        s.raw("TPF0").ss("T").ss("n").ss("P").raw(valueBytes).u8(0).u8(0);
        return s.b;
    };
    std::string deep = "TPF0";
    deep += Bytes().ss("T").ss("n").ss("P").b;
    // This builds 200 nested list openings that are never closed; the test expects the reader to
    // stop at its depth limit.
    deep += std::string(200, '\x01');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"signature", "TPF1" + Bytes().ss("T").ss("n").u8(0).u8(0).b},
        {"unknown type", withProp("\x16")},
        {"long string past the end", withProp(Bytes().u8(12).le(0x7FFFFFFF, 4).b)},
        {"binary past the end", withProp(Bytes().u8(10).le(0x7FFFFFF0, 4).b)},
        {"negative length", withProp(Bytes().u8(12).le(0xFFFFFFFF, 4).b)},
        {"wide string past the end", withProp(Bytes().u8(18).le(0x40000000, 4).b)},
        {"utf-8 past the end", withProp(Bytes().u8(20).le(1000, 4).raw("ab").b)},
        {"collection item without list marker", withProp(Bytes().u8(14).u8(6).b)},
        {"nesting too deep", deep},
        {"bytes after the component", Bytes().raw("TPF0").ss("T").ss("n").u8(0).u8(0).u8(0).b},
    };
    for (const auto& c : cases)
        EXPECT_THROW(readComponentStream(c.bytes), StreamError) << c.what;
}

TEST(ComponentStream, NestingUpToTheLimitIsRead) {
    Bytes s;
    s.raw("TPF0").ss("T").ss("n").ss("P");
    // This is one nesting level below the limit in lists under the root's property. The matching
    // closes follow, so this depth is accepted.
    for (int i = 0; i < kMaxStreamDepth - 1; ++i)
        s.u8(1);
    for (int i = 0; i < kMaxStreamDepth - 1; ++i)
        s.u8(0);
    s.u8(0).u8(0);
    EXPECT_NO_THROW(readComponentStream(s.b));
}

// A grid record written by another program: field bindings, options, events, data sources and
// children must not survive the whitelist; the column state must.
TEST(GridRecord, WhitelistKeepsOnlyLayout) {
    Bytes s;
    s.raw("TPF0").ss("TDBGridEx").ss("dbgProducts");
    s.ss("DataSource").u8(7).ss("dsEvil");
    s.ss("Options").u8(11).ss("dgEditing").u8(0);
    s.ss("OnDrawColumnCell").u8(7).ss("Handler");
    s.ss("RowHeight").u8(2).u8(22);
    s.ss("Columns").u8(14);
    // The first column has a field name, Int16 width 0xFFF0, Visible written false, ReadOnly, an
    // empty PickList list, and a sort order and direction. Only the layout values are expected to
    // survive.
    s.u8(1)
        .ss("FieldName")
        .u8(6)
        .ss("FNAME")
        .ss("Width")
        .u8(3)
        .le(0xFFF0, 2)  // -16
        .ss("Visible")
        .u8(8)
        .ss("ReadOnly")
        .u8(8)
        .ss("PickList.Strings")
        .u8(1)
        .u8(0)
        .ss("SortOrder")
        .u8(2)
        .u8(1)
        .ss("SortTopToBottom")
        .u8(8)
        .u8(0);
    s.u8(1).ss("Width").u8(2).u8(50).u8(0);  // no field name: dropped
    // "fieldname" in lower case still yields FPRICE, so column property names are matched ignoring
    // case.
    s.u8(1)
        .ss("fieldname")
        .u8(6)
        .ss("FPRICE")
        .ss("Title.Caption")
        .u8(6)
        .ss("A\r\nB")
        .ss("Width")
        .u8(4)
        .le(99999999, 4)
        .u8(0);
    // These zeros close the Columns collection and then the root's properties. The TPopupMenu
    // child follows and must be dropped.
    s.u8(0).u8(0);
    s.ss("TPopupMenu").ss("pm").u8(0).u8(0);
    s.u8(0);
    const StreamComponent c = readComponentStream(s.b);
    const StreamComponent w = whitelisted(c);
    EXPECT_EQ(w.find("DataSource"), nullptr);
    EXPECT_EQ(w.find("Options"), nullptr);
    EXPECT_EQ(w.find("OnDrawColumnCell"), nullptr);
    EXPECT_TRUE(w.children.empty());
    EXPECT_EQ(w.find("Columns")->items[0].find("ReadOnly"), nullptr);
    EXPECT_EQ(w.find("Columns")->items[0].find("PickList.Strings"), nullptr);

    // gridFromStream is given the unfiltered component and must apply the same limits itself. The
    // second column has no Visible property and comes back hidden.
    const GridState g = gridFromStream(c);
    EXPECT_EQ(g.rowHeight, 22);
    ASSERT_EQ(g.columns.size(), 2u);
    EXPECT_EQ(g.columns[0].fieldName, "FNAME");
    EXPECT_EQ(g.columns[0].width, 0);  // clamped from -16
    EXPECT_EQ(g.columns[0].visible, false);
    EXPECT_EQ(g.columns[0].sortOrder, 1);
    EXPECT_EQ(g.columns[0].sortTopToBottom, false);
    EXPECT_EQ(g.columns[1].fieldName, "FPRICE");
    EXPECT_EQ(g.columns[1].caption, "A\r\nB");
    EXPECT_EQ(g.columns[1].width, kMaxStoredExtent);
    EXPECT_FALSE(g.columns[1].visible);

    // An unknown class keeps nothing at all.
    StreamComponent other = c;
    other.className = "TMemo";
    EXPECT_TRUE(whitelisted(other).properties.empty());
}

// GridState goes through gridStream, the writer, the reader and gridFromStream. Every field,
// including a hidden column and an empty caption, must compare equal.
TEST(GridRecord, GridAndTreeStatesRoundTrip) {
    GridState g;
    g.rowHeight = 19;
    g.columns.push_back({"FNUMBER", 60, true, "\xCA\xEE\xE4", 2, false});
    g.columns.push_back({"FNAME", 200, false, "", -1, true});
    EXPECT_EQ(gridFromStream(readComponentStream(writeComponentStream(gridStream("dbg", g)))), g);

    TreeHeaderState t{{180, 45}};
    EXPECT_EQ(treeFromStream(readComponentStream(writeComponentStream(treeStream("vst", t)))), t);
}

}  // namespace
}  // namespace zentra::formsetup
