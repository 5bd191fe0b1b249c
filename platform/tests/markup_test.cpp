// Markup escaping: every markup character becomes its entity, everything else passes unchanged.
#include <gtest/gtest.h>

#include "text/markup.h"

using zentra::text::escapeMarkup;

TEST(Markup, EscapesMarkupCharactersOnly) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"<script>alert(\"x\")</script>", "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"},
        {"A & B", "A &amp; B"},
        {"&amp;", "&amp;amp;"},  // an entity in data stays data
        {"'single'", "'single'"},
        {"\xD2\xEE\xE2\xE0\xF0 \xB9 1", "\xD2\xEE\xE2\xE0\xF0 \xB9 1"},  // cp1251 bytes pass
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeMarkup(c.in), c.out) << c.in;
    }
}

// Pages are written in cp1251: what the code page holds is one byte, the rest a numeric
// reference, and broken UTF-8 never stops the page.
TEST(Markup, PageTextToCp1251WithReferences) {
    using zentra::text::utf8ToCp1251Markup;
    EXPECT_EQ(utf8ToCp1251Markup("Ёлка <b>"), "\xA8\xEB\xEA\xE0 <b>");
    EXPECT_EQ(utf8ToCp1251Markup("€ 5"), "\x88 5");               // the euro sign is in cp1251
    EXPECT_EQ(utf8ToCp1251Markup("α≠β"), "&#945;&#8800;&#946;");  // Greek and maths are not
    EXPECT_EQ(utf8ToCp1251Markup("😀"), "&#128512;");
    EXPECT_EQ(utf8ToCp1251Markup("a\xFF"
                                 "b\xE2\x82"),
              "a?b??");
}
