/*
 * Checks the cp1251 conversions and case folding against known byte values, malformed UTF-8 and
 * the error messages.
 */
#include "text/cp1251.h"

#include <gtest/gtest.h>

using namespace zentra::text;

TEST(Cp1251, EveryByteRoundTripsThroughUtf8AndUtf16) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // Round-tripping all 256 bytes through both encodings shows that no two bytes share a code
    // point.
    EXPECT_EQ(utf8ToCp1251(cp1251ToUtf8(all)), all);
    EXPECT_EQ(utf16ToCp1251(cp1251ToUtf16(all)), all);
    // The one hole of the code page keeps its byte value as a C1 control character.
    EXPECT_EQ(cp1251ToUnicode(0x98), U'\u0098');
}

TEST(Cp1251, KnownLettersAndSymbols) {
    struct Case {
        unsigned char byte;
        char32_t cp;
    } cases[] = {{0xC0, U'А'}, {0xFF, U'я'}, {0xA8, U'Ё'}, {0xB8, U'ё'}, {0xB9, U'№'},
                 {0x88, U'€'}, {0x96, U'–'}, {0xA0, 0xA0},  {0xA5, U'Ґ'}, {0x41, U'A'}};
    for (const auto& c : cases) {
        EXPECT_EQ(cp1251ToUnicode(c.byte), c.cp) << int(c.byte);
        // Each case is checked in both directions, so the byte-to-code-point mapping and its
        // reverse search must agree.
        EXPECT_EQ(unicodeToCp1251(c.cp), c.byte) << int(c.byte);
    }
    EXPECT_EQ(utf8ToCp1251("Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
}

TEST(Cp1251, RefusesCharactersOutsideTheCodePage) {
    for (const char* bad : {"日本", "a\xF0\x9F\x98\x80", "ü", "ß"}) {
        EXPECT_THROW(utf8ToCp1251(bad), EncodingError) << bad;
    }
    EXPECT_THROW(utf16ToCp1251(u"\u4E00"), EncodingError);
    // Malformed UTF-8: truncated sequence, overlong form, surrogate.
    for (const char* bad : {"\xD0", "\xC0\xAF", "\xED\xA0\x80"}) {
        EXPECT_THROW(utf8ToCp1251(bad), EncodingError);
        EXPECT_FALSE(isValidUtf8(bad));
    }
    try {
        // The position in the message counts characters, one-based: a, b, then the third.
        utf8ToCp1251("ab日");
        FAIL();
    } catch (const EncodingError& e) {
        EXPECT_NE(std::string(e.what()).find("позиции 3"), std::string::npos) << e.what();
    }
    // The replacing form keeps the rest of the text and stands in for each bad character once.
    EXPECT_EQ(utf8ToCp1251Replacing("Дата ☃ ok"), utf8ToCp1251("Дата ? ok"));
    // The four-byte character decodes to one code point outside the page, so only one '?' appears.
    EXPECT_EQ(utf8ToCp1251Replacing("a\xF0\x9F\x98\x80"
                                    "b"),
              "a?b");
    // A lead byte followed by a non-continuation byte gives one replacement, and the following
    // byte is still converted.
    EXPECT_EQ(utf8ToCp1251Replacing("\xD0x"), "?x");
}

TEST(Cp1251, CaseFoldingCoversBothAlphabetsAndYo) {
    const std::string lower = utf8ToCp1251("abcz абвгдеёжзийклмнопрстуфхцчшщъыьэюя ђѓєіїјљњћќўџґѕ");
    const std::string upper = utf8ToCp1251("ABCZ АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ ЂЃЄІЇЈЉЊЋЌЎЏҐЅ");
    EXPECT_EQ(upperCp1251(lower), upper);
    EXPECT_EQ(lowerCp1251(upper), lower);
    EXPECT_TRUE(equalsNoCase(utf8ToCp1251("Ёлка"), utf8ToCp1251("ЁЛКА")));
    // When one string is a prefix of the other, the case-insensitive comparison falls back to
    // length.
    EXPECT_LT(compareNoCase("abc", "ABD"), 0);
    EXPECT_GT(compareNoCase("abcd", "ABC"), 0);
    // Symbols have no case.
    EXPECT_EQ(upperCp1251("\xB9\x88 1"), "\xB9\x88 1");
    // Only letters the code page holds change case, so Ü keeps its form.
    EXPECT_EQ(upperUtf8("ёлка Ü"), "ЁЛКА Ü");
    EXPECT_EQ(lowerUtf8("ДА"), "да");
}

TEST(Cp1251, Utf8Detection) {
    EXPECT_TRUE(looksLikeUtf8("да"));
    // ASCII alone is not reported as UTF-8, and cp1251 high bytes fail validation.
    EXPECT_FALSE(looksLikeUtf8("plain ascii"));
    EXPECT_FALSE(looksLikeUtf8(utf8ToCp1251("да")));
}
