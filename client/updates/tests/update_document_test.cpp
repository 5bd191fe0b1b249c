/*
 * Tests how an update document is decoded and queried: choosing an encoding from a byte-order
 * mark, an XML declaration or the bytes alone; the messages raised for undecodable or unknown
 * encodings; looking up element text by name; and the locale-free parsers for prices, dates and
 * integers. Each check loads raw bytes into a fresh UpdateDocument, then inspects decoded() or
 * value().
 */
#include "update_document.h"

#include <gtest/gtest.h>

#include "encodings.h"
#include "text/cp1251.h"

using namespace zentra;
using namespace zentra::updates;

namespace {

// Widens each character to a two-byte little-endian unit with a zero high byte, so it is correct
// only for ASCII input; "<D>" becomes '<', 0, 'D', 0, '>', 0.
std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

}  // namespace

TEST(UpdateDocument, EncodingRules) {
    const std::string body = "<D><Name>Дрель</Name></D>";
    const std::string cp = text::utf8ToCp1251(body);
    std::string koi =
        "<?xml version=\"1.0\" encoding=\"koi8-r\"?><D><Name>\xE4\xD2\xC5\xCC\xD8</Name></D>";
    std::string dos =
        "<?xml version='1.0' encoding='cp866'?><D><Name>\x84\xE0\xA5\xAB\xEC</Name></D>";
    // Each case names the encoding decoded() must report and how it was chosen: "assumed" from the
    // bytes alone, "declared" from the XML declaration, or "BOM". Every case must still yield the
    // same Name text.
    struct Case {
        const char* what;
        std::string bytes;
        const char* encoding;
        const char* how;
    } cases[] = {
        {"no declaration, cp1251 bytes", cp, "windows-1251", "assumed"},
        {"no declaration, UTF-8 text", body, "utf-8", "assumed"},
        {"declared windows-1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + cp,
         "windows-1251", "declared"},
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, "utf-8",
         "declared"},
        {"UTF-8 BOM beats a declaration",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + body, "utf-8", "BOM"},
        {"koi8-r", koi, "koi8-r", "declared"},
        {"cp866", dos, "cp866", "declared"},
    };
    for (const auto& c : cases) {
        UpdateDocument doc;
        ASSERT_NO_THROW(doc.load(c.bytes)) << c.what;
        EXPECT_EQ(doc.decoded().encoding, c.encoding) << c.what;
        EXPECT_EQ(doc.decoded().how, c.how) << c.what;
        EXPECT_EQ(doc.value("Name").value_or("?"), "Дрель") << c.what;
    }
    // UTF-16 with a byte-order mark: the Cyrillic "Д" is 0x0414.
    std::string u16 =
        "\xFF\xFE" + utf16le("<D><Name>") + std::string("\x14\x04", 2) + utf16le("</Name></D>");
    UpdateDocument doc;
    doc.load(u16);
    EXPECT_EQ(doc.value("Name").value_or("?"), "Д");
}

TEST(UpdateDocument, InvalidBytesNameTheEncoding) {
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><D>" + text::utf8ToCp1251("Дрель") + "</D>",
         "Недопустимые символы в кодировке utf-8"},
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><D>\x98</D>",
         "Недопустимые символы в кодировке windows-1251"},
        {"\xFF\xFE<\0D\0>\0\x00\xD8", "Недопустимые символы в кодировке utf-16le"},
        {"<?xml version=\"1.0\" encoding=\"ebcdic\"?><D/>", "Неизвестная кодировка <ebcdic>"},
    };
    // A load that returns without throwing counts as a failure. Only EncodingFailure is caught,
    // and its text must match exactly.
    for (const auto& c : cases) {
        UpdateDocument doc;
        try {
            doc.load(c.bytes);
            ADD_FAILURE() << c.message;
        } catch (const EncodingFailure& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    UpdateDocument doc;
    // Malformed markup and empty input are XML errors, which use a different exception type from
    // the encoding failures above.
    EXPECT_THROW(doc.load("<D><Name>x</D>"), XmlFailure);
    EXPECT_THROW(doc.load(""), XmlFailure);
}

TEST(UpdateDocument, ValuesInDocumentOrder) {
    UpdateDocument doc;
    doc.load(
        "<D><A><Name>first</Name></A><Name>second</Name><CreateDate/><T><b>bold</b> tail</T>"
        "<Deep><x><y><z><Name2>d</Name2></z></y></x></Deep></D>");
    // value() returns the first element with that name in document order at any depth, so the
    // nested A/Name wins over the later top-level Name.
    EXPECT_EQ(doc.value("Name"), "first");
    EXPECT_EQ(doc.value("CreateDate"), "");
    EXPECT_EQ(doc.value("Missing"), std::nullopt);
    // For mixed content, only the text of the first child is expected, without the trailing text.
    EXPECT_EQ(doc.value("T"), "bold");
    EXPECT_EQ(doc.value("Name2"), "d");
}

TEST(UpdateDocument, NumbersAndDatesWithoutLocale) {
    struct Price {
        const char* text;
        std::optional<double> value;
    } prices[] = {{"12,5", 12.5},          {"12.5", 12.5},          {" 3 ", 3.0},
                  {"", std::nullopt},      {"1,2.3", std::nullopt}, {"abc", std::nullopt},
                  {"1e400", std::nullopt}, {"-0,5", -0.5}};
    // Both decimal separators are accepted and surrounding spaces are trimmed. Mixed separators,
    // empty or non-numeric text, and a value beyond the range of double yield no value.
    for (const auto& p : prices)
        EXPECT_EQ(parsePackagePrice(p.text), p.value) << p.text;
    EXPECT_EQ(parsePackageDate("05.12.2026"), text::Date::fromYmd(2026, 12, 5));
    EXPECT_EQ(parsePackageDate("2026-12-05"), text::Date::fromYmd(2026, 12, 5));
    // A day that does not exist in the month is rejected rather than rolled over.
    EXPECT_EQ(parsePackageDate("31.02.2026"), std::nullopt);
    EXPECT_EQ(parsePackageInteger(" 42"), 42);
    // Any text after the digits makes the whole value invalid.
    EXPECT_EQ(parsePackageInteger("4) OR (1=1"), std::nullopt);
}
