// Strings across the boundary and the coercion table of late-bound arguments.
#include <gtest/gtest.h>

#include <cmath>

#include "kv_object.h"

using kvauto::Variant;

namespace {

// UTF-8 -> UTF-16 string -> UTF-8 keeps every character, including ones cp1251 cannot hold.
TEST(KvStrings, RoundTripKeepsEveryCharacter) {
    const std::string cases[] = {"", "ASCII", "Привет, мир", "5 €", "中 and 😀", "ёЁ"};
    for (const auto& u8 : cases) {
        KvStr s = kv_str_from_utf8(u8.data(), u8.size());
        size_t n = 0;
        char* back = kv_str_to_utf8(s, &n);
        EXPECT_EQ(std::string(back, n), u8);
        kv_mem_free(back);
        kv_str_free(s);
    }
    const std::u16string u16 = kvauto::ToUtf16("€😀");
    EXPECT_EQ(u16, std::u16string(u"\u20AC\U0001F600"));
    KvStr s = kv_str_alloc(u16.data(), static_cast<uint32_t>(u16.size()));
    EXPECT_EQ(kv_str_len(s), 3u);  // a surrogate pair is two units
    EXPECT_EQ(s[3], 0);            // zero-terminated after the length
    kv_str_free(s);
}

// File names that are not UTF-8 survive the trip byte for byte.
TEST(KvStrings, NonUtf8BytesComeBackUnchanged) {
    const std::string name = "/tmp/\xCF\xF0\xE8\xE2\xE5\xF2.rpt";  // cp1251 bytes
    const std::u16string u16 = kvauto::ToUtf16(name);
    EXPECT_EQ(kvauto::ToUtf8(u16), name);
}

struct Coercion {
    const char* what;
    Variant from;
    KvVarType to;
    KvStatus status;
    const char* text;  // expected text form of the result ("" to skip)
};

// The table: integers from numeric text, text from numbers, Boolean from non-zero, and the
// cases that must fail.
TEST(KvVariants, CoercionTable) {
    const Coercion table[] = {
        {"int from numeric text", Variant::Text(" 42 "), KV_VT_I4, KV_S_OK, "42"},
        {"int from decimal text rounds", Variant::Text("2.5"), KV_VT_I4, KV_S_OK, "3"},
        {"int from comma text", Variant::Text("1,5"), KV_VT_I4, KV_S_OK, "2"},
        {"int from words fails", Variant::Text("abc"), KV_VT_I4, KV_E_TYPEMISMATCH, ""},
        {"int from empty text fails", Variant::Text(""), KV_VT_I4, KV_E_TYPEMISMATCH, ""},
        {"int overflow", Variant::Double(3e10), KV_VT_I4, KV_E_OVERFLOW, ""},
        {"int16 overflow", Variant::Int(40000), KV_VT_I2, KV_E_OVERFLOW, ""},
        {"int from null fails", Variant::Null(), KV_VT_I4, KV_E_TYPEMISMATCH, ""},
        {"int from true", Variant::Bool(true), KV_VT_I4, KV_S_OK, "-1"},
        {"int from empty", Variant(), KV_VT_I4, KV_S_OK, "0"},
        {"text from int", Variant::Int(-7), KV_VT_STR, KV_S_OK, "-7"},
        {"text from int64", Variant::Int64(9000000000LL), KV_VT_STR, KV_S_OK, "9000000000"},
        {"text from double", Variant::Double(0.1), KV_VT_STR, KV_S_OK, "0.1"},
        {"text from bool", Variant::Bool(false), KV_VT_STR, KV_S_OK, "False"},
        {"text from date", Variant::Date(46000.5), KV_VT_STR, KV_S_OK, "09.12.2025 12:00:00"},
        {"bool from non-zero", Variant::Int(5), KV_VT_BOOL, KV_S_OK, "True"},
        {"bool from zero", Variant::Double(0), KV_VT_BOOL, KV_S_OK, "False"},
        {"bool from word", Variant::Text("TRUE"), KV_VT_BOOL, KV_S_OK, "True"},
        {"bool from numeric text", Variant::Text("0"), KV_VT_BOOL, KV_S_OK, "False"},
        {"bool from words fails", Variant::Text("yes"), KV_VT_BOOL, KV_E_TYPEMISMATCH, ""},
        {"double from text", Variant::Text("-12.25"), KV_VT_R8, KV_S_OK, "-12.25"},
        {"date from text", Variant::Text("09.12.2025"), KV_VT_DATE, KV_S_OK, "09.12.2025"},
        {"variant keeps text", Variant::Text("x"), KV_VT_VARIANT, KV_S_OK, "x"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        Variant out;
        const KvStatus st = kv_variant_change_type(out.raw(), c.from.raw(), c.to);
        EXPECT_EQ(st, c.status);
        if (st == KV_S_OK && *c.text) {
            if (c.to != KV_VT_VARIANT) {
                EXPECT_EQ(out.type(), c.to);
            }
            EXPECT_EQ(out.toText(), c.text);
        }
    }
}

// By-reference arguments are read through their reference; copies own their strings.
TEST(KvVariants, ByReferenceAndCopies) {
    Variant target = Variant::Text("row text");
    Variant ref = Variant::Ref(target);
    Variant out;
    ASSERT_EQ(kv_variant_change_type(out.raw(), ref.raw(), KV_VT_STR), KV_S_OK);
    EXPECT_EQ(out.toText(), "row text");

    int32_t row = 12;
    KvVariant refI4;
    kv_variant_init(&refI4);
    refI4.vt = KV_VT_BYREF | KV_VT_I4;
    refI4.u.refI4 = &row;
    ASSERT_EQ(kv_variant_change_type(out.raw(), &refI4, KV_VT_STR), KV_S_OK);
    EXPECT_EQ(out.toText(), "12");

    Variant copy = target;
    target = Variant::Int(1);  // the copy keeps its own string
    EXPECT_EQ(copy.toText(), "row text");
}

}  // namespace
