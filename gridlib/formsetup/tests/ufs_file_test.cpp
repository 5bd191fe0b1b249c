// The settings file layout against bytes put together by hand in the test, section
// replacement, and damaged files.
#include <gtest/gtest.h>

#include <string>

#include "component_state.h"
#include "component_stream.h"
#include "ufs_file.h"

namespace zentra::formsetup {
namespace {

// An independent writer of the file layout.
struct Bytes {
    std::string b;
    Bytes& raw(std::string_view s) {
        b += s;
        return *this;
    }
    Bytes& u8(int v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    // Writes the low n bytes of v, least significant first: le(220, 4) gives DC 00 00 00.
    Bytes& le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    // A short string in a fixed field: length byte, characters, zeros.
    Bytes& field(std::string_view s, size_t width) {
        // s must be shorter than width, because width - 1 - s.size() is the padding count.
        u8(static_cast<int>(s.size())).raw(s);
        b.append(width - 1 - s.size(), '\0');
        return *this;
    }
    // 101 + 101 + 6 + 8 = 216 bytes, matching kComponentHeaderSize.
    Bytes& componentHeader(std::string_view name, std::string_view cls, uint64_t size) {
        return field(name, 101).field(cls, 101).raw(std::string(6, '\0')).le(size, 8);
    }
};

std::string sectionFile(std::string_view name, std::string_view data) {
    // The 101-byte name field, 3 zero bytes and the 8-byte data size make the 112-byte header,
    // then the data follows.
    return Bytes().field(name, 101).raw(std::string(3, '\0')).le(data.size(), 8).raw(data).b;
}

// The data of one section with every block present.
std::string fullSectionData(const std::string& gridStreamBytes) {
    Bytes d;
    d.le(0x1122334455667788, 8).u8(1);
    // A stored-values header with size 0, so no value bytes follow it.
    d.componentHeader("STOREDVALUES", "", 0);
    d.u8(1).u8(1).u8(1);
    // Top is -20, written as its 32-bit two's complement and read back as -20.
    d.le(10, 4).le(static_cast<uint32_t>(-20), 4).le(800, 4).le(600, 4).le(2, 4);
    // A splitter block of 220 bytes, one record: two name fields, 2 zero bytes, then four 32-bit
    // coordinates.
    d.le(220, 4).field("Splitter1", 101).field("pLeft", 101).raw(std::string(2, '\0'));
    d.le(0, 4).le(0, 4).le(250, 4).le(480, 4);
    // A page block of 404 bytes, two 202-byte records.
    d.le(404, 4).field("pcMain", 101).field("tsProducts", 101);
    d.field("pcInfo", 101).field("tsNews", 101);
    d.componentHeader("dbgProducts", "TDBGridEx", gridStreamBytes.size()).raw(gridStreamBytes);
    return d.b;
}

std::string someGridStream() {
    GridState g;
    g.rowHeight = 20;
    // A title with bytes above 0x7F checks that names pass through as raw bytes.
    g.columns.push_back({"FNAME", 150, true, "\xCD\xE0\xE8\xEC.", -1, true});
    return writeComponentStream(gridStream("dbgProducts", g));
}

// Hand-made bytes must parse into the expected fields and build back into exactly the same bytes.
TEST(UfsFile, ReadsHandWrittenSectionAndWritesTheSameBytes) {
    const std::string data = fullSectionData(someGridStream());
    const std::string file = sectionFile("MainClient", data);
    const auto sections = parseUfsFile(file);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, "MainClient");
    EXPECT_EQ(file.size(), kSectionHeaderSize + data.size());

    const SectionData s = parseSectionData(sections[0].data);
    EXPECT_EQ(s.checksum, 0x1122334455667788u);
    EXPECT_TRUE(s.saveAll && s.hasStoredValues && s.boundsFlag && s.splittersFlag && s.pagesFlag);
    EXPECT_EQ(s.bounds, (FormBounds{10, -20, 800, 600, 2}));
    ASSERT_EQ(s.splitters.size(), 1u);
    EXPECT_EQ(s.splitters[0], (SplitterRecord{"Splitter1", "pLeft", 0, 0, 250, 480}));
    ASSERT_EQ(s.pages.size(), 2u);
    EXPECT_EQ(s.pages[1], (PageRecord{"pcInfo", "tsNews"}));
    ASSERT_EQ(s.components.size(), 1u);
    EXPECT_EQ(s.components[0].className, "TDBGridEx");
    EXPECT_EQ(gridFromStream(readComponentStream(s.components[0].stream)).columns[0].width, 150);

    EXPECT_EQ(buildSectionData(s), data);
    EXPECT_EQ(sectionBytes("MainClient", data), file);
}

TEST(UfsFile, SectionWithoutStoredValuesOrSaveAllIsAccepted) {
    Bytes d;
    // With save-all off there are no flag bytes, and 29 bytes of data are too few for a
    // stored-values header, so the bounds follow the flag directly.
    d.le(0, 8).u8(0);                                // save-all off: no flags
    d.le(1, 4).le(2, 4).le(3, 4).le(4, 4).le(0, 4);  // bounds
    const SectionData s = parseSectionData(d.b);
    EXPECT_FALSE(s.hasStoredValues);
    EXPECT_FALSE(s.boundsFlag || s.splittersFlag || s.pagesFlag);
    EXPECT_EQ(s.bounds, (FormBounds{1, 2, 3, 4, 0}));
    EXPECT_EQ(buildSectionData(s), d.b);
}

TEST(UfsFile, ReplacingASectionMovesItLastAndKeepsTheRestByteForByte) {
    const std::string a = sectionFile("TfNewOrderfNewOrder", "aaaa");
    const std::string b1 = sectionFile("MainClient", "old1");
    const std::string c = sectionFile("  Other  ", "cc");
    // Once trimmed this is a second MainClient section, and a lookup with a trailing blank finds
    // this later one.
    const std::string b2 = sectionFile(" MainClient", "old2");  // same name once trimmed
    const std::string file = a + b1 + c + b2;
    EXPECT_EQ(findLastSection(parseUfsFile(file), "MainClient ")->data, "old2");

    // Both MainClient copies are dropped, the others keep their order, and one new section goes at
    // the end.
    const std::string out = replaceSection(file, "MainClient", "new");
    EXPECT_EQ(out, a + c + sectionFile("MainClient", "new"));
    // A name longer than its field is stored cut and still replaces its own section.
    const std::string longName(150, 'N');
    // Both saves cut the name to 100 bytes, and the comparison cuts before matching, so the second
    // save replaces the first.
    const std::string twice = replaceSection(replaceSection("", longName, "1"), longName, "2");
    ASSERT_EQ(parseUfsFile(twice).size(), 1u);
    EXPECT_EQ(parseUfsFile(twice)[0].name, std::string(100, 'N'));
}

TEST(UfsFile, DamagedFilesAreRefused) {
    const std::string good = sectionFile("MainClient", "data");
    std::string hugeSize = good;
    // The size is 8 bytes at offset 104; a top byte of 0x7F makes it positive but huge, while 0xFF
    // below sets the sign bit.
    hugeSize[104 + 7] = 0x7F;  // size 0x7F.. bytes
    std::string negSize = good;
    negSize[104 + 7] = static_cast<char>(0xFF);
    std::string badName = good;
    // A length byte of 200 exceeds the 100 characters the field can hold.
    badName[0] = static_cast<char>(200);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated header", good.substr(0, 50)},
        {"truncated data", good.substr(0, good.size() - 1)},
        {"trailing bytes", good + "xyz"},
        {"size past the end", hugeSize},
        {"negative size", negSize},
        {"name longer than its field", badName},
    };
    for (const auto& c : cases)
        EXPECT_THROW(parseUfsFile(c.bytes), UfsError) << c.what;
    // Every nonempty proper prefix fails; only empty input is a valid file, with no sections.
    for (size_t n = 1; n < good.size(); ++n)
        EXPECT_THROW(parseUfsFile(good.substr(0, n)), UfsError);
}

TEST(UfsFile, DamagedSectionDataIsRefused) {
    const std::string data = fullSectionData(someGridStream());
    auto patched = [&](size_t at, std::string_view bytes) {
        std::string d = data;
        d.replace(at, bytes.size(), bytes);
        return d;
    };
    // In the hand-built data the splitter count sits at 8 + 1 + 216 + 3 + 20 = 248, the page count
    // at 472, and the component's size field at 472 + 4 + 404 + 208 = 1088.
    const size_t splitterCount = 8 + 1 + 216 + 3 + 20;
    const size_t pageCount = splitterCount + 4 + 220;
    const size_t recordSize = pageCount + 4 + 404 + 208;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"splitter block not whole records", patched(splitterCount, Bytes().le(221, 4).b)},
        {"splitter block past the end", patched(splitterCount, Bytes().le(0x7FFFFF00, 4).b)},
        {"negative page block", patched(pageCount, Bytes().le(0xFFFFFFFF, 4).b)},
        {"record size past the end", patched(recordSize, Bytes().le(1ull << 40, 8).b)},
        {"stored values past the end", patched(8 + 1 + 208, Bytes().le(1ull << 62, 8).b)},
    };
    // The untouched data parses, so each failure comes from its patch: 221 is not a multiple of
    // 220, 0x7FFFFF00 exceeds the rest, 0xFFFFFFFF reads as -1, and the 64-bit sizes run past the
    // end.
    EXPECT_NO_THROW(parseSectionData(data));
    for (const auto& c : cases)
        EXPECT_THROW(parseSectionData(c.bytes), UfsError) << c.what;
    for (size_t n = 0; n < data.size(); ++n) {
        // Every cut either fails or, at a record boundary, reads fewer records.
        try {
            // The grid record is the data's last item, so any cut that parses must have stopped
            // before it.
            const SectionData s = parseSectionData(data.substr(0, n));
            EXPECT_TRUE(s.components.empty()) << n;
        } catch (const UfsError&) {
        }
    }
}

}  // namespace
}  // namespace zentra::formsetup
