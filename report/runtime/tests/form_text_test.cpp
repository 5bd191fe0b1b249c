// The reader of dialog form text, on a table of snippets: values of every sort, and the faults
// it must refuse with a clear message (an unknown class, texts that nest without end or hold
// huge literals) instead of crashing.
#include <gtest/gtest.h>

#include <string>

#include "forms/form_classes.h"
#include "forms/form_text.h"
#include "text/cp1251.h"

using namespace kelvo::forms;

namespace {

// Tests write their sources in UTF-8 so the Cyrillic stays readable, and convert them here to
// cp1251, the encoding parseFormText reads.
std::string cp(std::string_view utf8) {
    return zentra::text::utf8ToCp1251(utf8);
}

// Parses with the default limits only; it skips checkFormComponents, so an unregistered class or a
// repeated name is not refused on this path.
FormObject parse(std::string_view utf8) {
    return parseFormText(cp(utf8));
}

// The error of a text that must be refused ("" when it was read).
std::string refusal(const std::string& cp1251, const FormLimits& limits = {}) {
    // Runs both stages, reading and then the component check, so a fault from either one comes
    // back as the same kind of message. Any exception other than FormTextError is not caught here
    // and fails the test.
    try {
        checkFormComponents(parseFormText(cp1251, limits));
    } catch (const FormTextError& e) {
        return e.what();
    }
    // An empty result means the text was accepted. Callers either compare with "" or search the
    // message for a fragment.
    return "";
}

TEST(FormText, ReadsNestedObjectsWithNamesClassesAndKinds) {
    // Label1 carries an index suffix "[2]", and the inline object gives only a class, with no
    // name.
    const FormObject root = parse(
        "object Form1: TGenForm\n"
        "  Left = 10\n"
        "  object Panel1: TPanel\n"
        "    object Edit1: TEdit\n"
        "    end\n"
        "  end\n"
        "  inherited Label1: TLabel [2]\n"
        "  end\n"
        "  inline TBevel\n"
        "  end\n"
        "end\n");
    EXPECT_EQ(root.name, "Form1");
    EXPECT_EQ(root.className, "TGenForm");
    // Only direct children are counted: Panel1, Label1 and the unnamed TBevel. Edit1 sits under
    // Panel1.
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].children.at(0).name, "Edit1");
    EXPECT_EQ(root.children[1].kind, FormObject::Kind::Inherited);
    EXPECT_EQ(root.children[2].kind, FormObject::Kind::Inline);
    EXPECT_EQ(root.children[2].name, "");
    EXPECT_EQ(root.children[2].className, "TBevel");
    EXPECT_EQ(root.children[1].line, 7);
}

struct ValueCase {
    const char* text;  // the value as written after "X = " (UTF-8; quoted parts go as cp1251)
    ValueKind kind;
    const char* shown;  // text, identifier, integer or joined names/items as expected
};

// A short form of a value for comparing.
std::string shown(const FormValue& v) {
    switch (v.kind) {
        case ValueKind::Integer:
            return std::to_string(v.integer);
        case ValueKind::Float: {
            char b[64];
            std::snprintf(b, sizeof b, "%g", v.number);
            return b;
        }
        case ValueKind::Set: {
            std::string s;
            for (const auto& n : v.names)
                s += n + ",";
            return s;
        }
        case ValueKind::List: {
            std::string s;
            for (const auto& i : v.items)
                s += shown(i) + ";";
            return s;
        }
        case ValueKind::Collection: {
            std::string s;
            for (const auto& e : v.entries) {
                for (const auto& p : e)
                    s += p.name + "=" + shown(p.value) + " ";
                s += "|";
            }
            return s;
        }
        case ValueKind::Binary: {
            std::string s;
            // Going through unsigned char makes a byte such as ff print as 255 rather than a
            // negative number.
            for (unsigned char c : v.text)
                s += std::to_string(c) + ",";
            return s;
        }
        // String and Identifier values, and any other kind, carry their result in text.
        default:
            return v.text;
    }
}

TEST(FormText, ReadsEverySortOfValue) {
    // Cases to note: #1040 and #$41 are character codes, decimal and hex; a doubled quote is one
    // quote; "+" joins pieces across lines; $00FFEEDD is 0xFFEEDD = 16772829; a trailing "d" is
    // accepted on a float. In binary, whitespace and newlines are skipped and hex letters are read
    // in either case.
    const ValueCase cases[] = {
        {"'Параметры отчета.'", ValueKind::String, "Параметры отчета."},
        {"#1040#1041'в'", ValueKind::String, "АБв"},
        {"'It''s'", ValueKind::String, "It's"},
        {"'первая ' +\n    'вторая'", ValueKind::String, "первая вторая"},
        {"#$41'b'#13#10", ValueKind::String, "Ab\r\n"},
        {"''", ValueKind::String, ""},
        {"-11", ValueKind::Integer, "-11"},
        {"$00FFEEDD", ValueKind::Integer, "16772829"},
        {"38353.5", ValueKind::Float, "38353.5"},
        {"1.5E3", ValueKind::Float, "1500"},
        {"38353.000000000000000000d", ValueKind::Float, "38353"},
        {"clBtnFace", ValueKind::Identifier, "clBtnFace"},
        {"Form1.DataSource1", ValueKind::Identifier, "Form1.DataSource1"},
        {"[fsBold, fsItalic]", ValueKind::Set, "fsBold,fsItalic,"},
        {"[]", ValueKind::Set, ""},
        {"(\n 'один'\n 'два')", ValueKind::List, "один;два;"},
        {"(1 (2 3) 'x')", ValueKind::List, "1;2;3;;x;"},
        {"<\n item\n Caption = 'a'\n Width = 5\n end\n item\n end>", ValueKind::Collection,
         "Caption=a Width=5 ||"},
        {"<>", ValueKind::Collection, ""},
        {"{0A ff\n 10}", ValueKind::Binary, "10,255,16,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each value is wrapped as the only property "X" of a form. find is given "x", so property
        // lookup ignores letter case.
        const FormObject root = parse(std::string("object F: TGenForm\n  X = ") + c.text + "\nend");
        const FormValue* v = root.find("x");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->kind, c.kind);
        EXPECT_EQ(shown(*v), c.shown);
    }
}

TEST(FormText, DottedPropertyNamesAndTheLastAssignmentWins) {
    const FormObject root =
        parse("object F: TGenForm\n Font.Style = [fsBold]\n Tag = 1\n TAG = 2\nend");
    ASSERT_NE(root.find("font.style"), nullptr);
    EXPECT_EQ(root.find("Tag")->integer, 2);
}

// Two cases share one source so that the message is checked for both the line and the reason. "E"
// and "e" count as the same name. #0 is refused, and so is #1114112, one past the largest Unicode
// code point. "{0A1}" has an odd number of hex digits. An empty text and a bare "end" both fail
// for want of "object".
TEST(FormText, RefusesFaultsWithTheirLine) {
    struct Case {
        const char* text;
        const char* expected;  // part of the message
    } cases[] = {
        {"object F: TGenForm\n object B: TFooBar\n end\nend", "класс TFooBar не зарегистрирован"},
        {"object F: TGenForm\n object E: TEdit\n end\n object e: TLabel\n end\nend",
         "компонент с именем e уже есть"},
        {"object F: TGenForm\n X = 'open\nend", "строка 2"},
        {"object F: TGenForm\n X = 'open\nend", "не закрыта"},
        {"object F: TGenForm\n X = 1\n", "нет \"end\""},
        {"object F: TGenForm\nend\nobject G: TGenForm\nend", "лишний текст"},
        {"object F: TGenForm\n X = #0\nend", "недопустимый код"},
        {"object F: TGenForm\n X = #1114112\nend", "недопустимый код"},
        {"object F: TGenForm\n X = {0A1}\nend", "нечётное"},
        {"object F: TGenForm\n X = [a b]\nend", "ожидается \",\""},
        {"object F: TGenForm\n X = <item X = 1>\nend", "ожидается имя свойства"},
        {"object F: TGenForm\n X = <item X = 1\n", "нет \"end\" у элемента"},
        {"object F: TGenForm\n X = 12abc\nend", "неверное число"},
        {"object F: TGenForm\n X = -$8000000000000000\nend", "вне пределов"},
        {"object F: TGenForm\n X =\nend", "ожидается значение"},
        {"", "ожидается \"object\""},
        {"end", "ожидается \"object\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string why = refusal(cp(c.text));
        // Only a fragment is required, so the wording around it can change. The whole message is
        // printed when the fragment is missing.
        EXPECT_NE(why.find(c.expected), std::string::npos) << why;
    }
}

TEST(FormText, TheClassTableHasTheNinetyEightClassesAndIgnoresLetterCase) {
    // The order of the table is part of what is checked: TGenForm first and TCalendar last.
    // registeredClass ignores letter case and returns the canonical spelling, or "" for a name not
    // in the table.
    EXPECT_EQ(registeredClasses().size(), 98u);
    EXPECT_EQ(registeredClasses().front(), "TGenForm");
    EXPECT_EQ(registeredClasses().back(), "TCalendar");
    for (auto c : registeredClasses())
        EXPECT_FALSE(c.empty());
    EXPECT_EQ(registeredClass("tdatetimeedit"), "TDateTimeEdit");
    EXPECT_EQ(registeredClass("TForm"), "");
    // The outer object becomes the window whatever it names; only what it holds is checked.
    EXPECT_EQ(refusal(cp("object Form1: TForm\n object E: tedit\n end\nend")), "");
}

TEST(FormText, NestingWithoutEndIsRefusedBeforeTheStackRunsOut) {
    std::string objects;
    // 100000 nested objects with no "end" must be refused by the depth limit rather than by
    // running out of recursion.
    for (int i = 0; i < 100000; ++i)
        objects += "object A: TPanel\n";
    EXPECT_NE(refusal(objects).find("вложенность"), std::string::npos);

    const std::string lists = "object F: TGenForm\n X = " + std::string(200000, '(');
    EXPECT_NE(refusal(lists).find("вложенность"), std::string::npos);

    // Up to the limit is fine: the object, its property's value and each value inside count.
    FormLimits limits;
    // With maxDepth 4, the trace for ((1)) is: object F is 1, the outer list is 2, the inner list
    // is 3 and the integer is 4, so it passes. (((1))) reaches 5 and is refused.
    limits.maxDepth = 4;
    EXPECT_EQ(refusal("object F: TGenForm\n X = ((1))\nend", limits), "");
    EXPECT_NE(refusal("object F: TGenForm\n X = (((1)))\nend", limits), "");
}

TEST(FormText, HugeLiteralsAndTextsAreRefused) {
    FormLimits limits;
    limits.maxLiteral = 1000;
    limits.maxSource = 1u << 20;
    // 1001 characters is one over maxLiteral.
    const std::string quoted = "object F: TGenForm\n X = '" + std::string(1001, 'a') + "'\nend";
    EXPECT_NE(refusal(quoted, limits).find("слишком длинн"), std::string::npos);
    std::string codes = "object F: TGenForm\n X = ";
    for (int i = 0; i < 600; ++i)
        codes += "#1040";  // two bytes each in UTF-8
    // 600 codes are only 600 characters, under the limit of 1000, but 1200 bytes in UTF-8. The
    // refusal shows that the limit is measured on the decoded UTF-8 bytes.
    EXPECT_NE(refusal(codes + "\nend", limits).find("слишком длинн"), std::string::npos);
    std::string pieces = "object F: TGenForm\n X = 'a'";
    for (int i = 0; i < 200; ++i)
        pieces += " + '" + std::string(10, 'b') + "'";
    // Each piece is short, but 'a' plus 200 pieces of 10 is 2001 characters, so the limit applies
    // to the joined string.
    EXPECT_NE(refusal(pieces + "\nend", limits).find("слишком длинн"), std::string::npos);
    const std::string binary = "object F: TGenForm\n X = {" + std::string(2002, 'a') + "}\nend";
    // 2002 hex digits decode to 1001 bytes, one over the limit.
    EXPECT_NE(refusal(binary, limits).find("слишком длинн"), std::string::npos);

    limits.maxSource = 100;
    // 101 characters against maxSource 100 is refused as a whole, whatever the text holds.
    EXPECT_NE(refusal(std::string(101, ' '), limits).find("длиннее"), std::string::npos);
    // Limits are reset so that only maxObjects differs. F with its three children makes four
    // objects, and the test expects this to break the limit of three.
    limits = FormLimits{};
    limits.maxObjects = 3;
    EXPECT_NE(refusal("object F: TGenForm\n object A: TEdit\n end\n object B: TEdit\n end\n"
                      " object C: TEdit\n end\nend",
                      limits)
                  .find("много компонентов"),
              std::string::npos);
}

}  // namespace
