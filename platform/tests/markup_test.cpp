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
