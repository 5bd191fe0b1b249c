// Strings, conversions, words, rounding, dates, messages and memory of Runtime.lib, called
// through dlsym by their C signatures.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "runtime_loader.h"
#include "text/datetime.h"

using kelvo::testing::cp;
using kelvo::testing::lastError;
using kelvo::testing::utf8;

namespace {

TEST(RuntimeWords, IntToTextAgreesInGenderAndNumber) {
    // The cases check gender and number agreement. One is "один" alone but "одна" before "тысяча".
    // 2, 3 and 4 take "тысячи"; 5 up to 20, 11 to 14 included, take "тысяч".
    const struct {
        int32_t value;
        const char* words;
    } cases[] = {
        {0, "ноль"},
        {1, "один"},
        {2, "два"},
        {5, "пять"},
        {11, "одиннадцать"},
        {12, "двенадцать"},
        {13, "тринадцать"},
        {14, "четырнадцать"},
        {21, "двадцать один"},
        {112, "сто двенадцать"},
        {1000, "одна тысяча"},
        {2000, "две тысячи"},
        {5000, "пять тысяч"},
        {11000, "одиннадцать тысяч"},
        {21000, "двадцать одна тысяча"},
        {1011, "одна тысяча одиннадцать"},
        {1234, "одна тысяча двести тридцать четыре"},
        {1000000, "один миллион"},
        {2000000, "два миллиона"},
        {14000000, "четырнадцать миллионов"},
        {1000001, "один миллион один"},
        {-5, "минус пять"},
        {2147483647,
         "два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи шестьсот сорок "
         "семь"},
        {std::numeric_limits<int32_t>::min(),
         "минус два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи "
         "шестьсот сорок восемь"},
    };
    for (const auto& c : cases) {
        // The words come back in the code page, so utf8() converts them before comparing.
        EXPECT_EQ(utf8(RT(IntToText)(c.value)), c.words) << c.value;
        EXPECT_EQ(lastError(), "");
    }
}

TEST(RuntimeWords, FloatToTextWritesRoublesAndKopecks) {
    // Kopecks are always two digits, and the unit's ending follows the last digits of the roubles.
    const struct {
        double value;
        const char* words;
    } cases[] = {
        {0, "ноль рублей 00 копеек"},
        {1.01, "один рубль 01 копейка"},
        {2.02, "два рубля 02 копейки"},
        {5.05, "пять рублей 05 копеек"},
        {11.11, "одиннадцать рублей 11 копеек"},
        {14.14, "четырнадцать рублей 14 копеек"},
        {21.21, "двадцать один рубль 21 копейка"},
        {22.22, "двадцать два рубля 22 копейки"},
        {1000, "одна тысяча рублей 00 копеек"},
        {1234.56, "одна тысяча двести тридцать четыре рубля 56 копеек"},
        {1000000, "один миллион рублей 00 копеек"},
        {2.675, "два рубля 68 копеек"},  // kopecks rounded half away from zero
        {0.999, "один рубль 00 копеек"},
        {-3.5, "минус три рубля 50 копеек"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(RT(FloatToText)(c.value)), c.words) << c.value;
    }
    // NaN has no words, so the call only leaves an error.
    RT(FloatToText)(std::nan(""));
    EXPECT_NE(lastError(), "");
}

TEST(RuntimeNumbers, RoundInThreeStyles) {
    // Style "" rounds half away from zero, "+" rounds up and "-" rounds down. For example, -2.4
    // with "+" gives -2 and -2.6 with "-" gives -3.
    const struct {
        double value;
        int32_t digits;
        const char* style;
        double expected;
    } cases[] = {
        {2.675, 2, "", 2.68},  // 2.675 * 100 is 267.4999... in binary
        {1.005, 2, "", 1.01},
        {2.5, 0, "", 3},
        {-2.5, 0, "", -3},
        {2.4, 0, "+", 3},
        {-2.4, 0, "+", -2},
        {2.6, 0, "-", 2},
        {-2.6, 0, "-", -3},
        {0.29, 2, "-", 0.29},  // 0.29 * 100 is 28.999... in binary
        {1.1, 1, "+", 1.1},
        {1234.5, -2, "", 1200},
        {1250, -2, "", 1300},
        {1201, -2, "+", 1300},
        {1299, -2, "-", 1200},
        {-0.4, 0, "", 0},
        // more than 15 significant digits are the value itself, not noise: never moved past
        {1234567.891234567, 9, "-", 1234567.891234567},
        {1234567.891234561, 9, "+", 1234567.891234561},
        {1234567.891234567, 8, "-", 1234567.89123456},
    };
    for (const auto& c : cases) {
        const double r = RT(Round)(c.value, c.digits, c.style);
        EXPECT_EQ(r, c.expected) << c.value << " " << c.digits << " '" << c.style << "'";
        // -0.4 rounds to 0, and the result must be +0, not -0.
        EXPECT_FALSE(std::signbit(r) && r == 0) << "negative zero for " << c.value;
        EXPECT_EQ(lastError(), "");
    }
    // An unknown style names itself in the error. 16 digits is refused.
    RT(Round)(1.5, 0, "x");
    EXPECT_NE(lastError().find("x"), std::string::npos);
    RT(Round)(1.5, 16, "");
    EXPECT_NE(lastError(), "");
}

TEST(RuntimeNumbers, TextToNumberAndBack) {
    const struct {
        const char* text;
        int32_t expected;
    } ints[] = {{"12", 12},
                {" 12 ", 12},
                {"-7", -7},
                {"+3", 3},
                {"abc", -1},
                {"", -1},
                {"2147483647", 2147483647},
                {"2147483648", -1},
                {"1.5", -1},
                {"12abc", -1}};
    for (const auto& c : ints) {
        EXPECT_EQ(RT(StrToIntDef)(c.text, -1), c.expected) << c.text;
        EXPECT_EQ(lastError(), "") << "StrToIntDef reports nothing: it has a default";
    }

    // Both a comma and a point are accepted as the decimal separator. A failure gives 0 together
    // with an error that names the text.
    EXPECT_EQ(RT(StrToFloat)("1,5"), 1.5);
    EXPECT_EQ(RT(StrToFloat)("1.5"), 1.5);
    EXPECT_EQ(RT(StrToFloat)(" -2,25 "), -2.25);
    EXPECT_EQ(lastError(), "");
    EXPECT_EQ(RT(StrToFloat)("abc"), 0.0);
    EXPECT_NE(lastError().find("abc"), std::string::npos) << lastError();
    // StrToFloatDef answers with its default and stays silent.
    EXPECT_EQ(RT(StrToFloatDef)("abc", 3.5), 3.5);
    EXPECT_EQ(lastError(), "");
    EXPECT_EQ(RT(StrToFloatDef)("4,25", 3.5), 4.25);

    EXPECT_STREQ(RT(IntToStr)(-42), "-42");
    EXPECT_STREQ(RT(FloatToStr)(1.5), "1,5");
    EXPECT_STREQ(RT(FloatToStr)(100), "100");
    EXPECT_STREQ(RT(FloatToStr)(-0.125), "-0,125");
    // the machine's own text form: 15 significant digits, no arithmetic noise
    EXPECT_STREQ(RT(FloatToStr)(1.1 * 3), "3,3");
    EXPECT_STREQ(RT(FloatToStr)(1e20), "1E20");
    // 16 significant digits are cut to 15 and rounded: ...0123456 becomes ...012346.
    EXPECT_STREQ(RT(FloatToStr)(0.1234567890123456), "0,123456789012346");
}

TEST(RuntimeStrings, LengthTrimCaseAndCharacters) {
    EXPECT_EQ(RT(StrLen)(""), 0);
    // StrLen counts bytes, and a null pointer counts as 0.
    EXPECT_EQ(RT(StrLen)(cp("Привет").c_str()), 6);  // bytes of cp1251
    EXPECT_EQ(RT(StrLen)(nullptr), 0);

    const struct {
        const char *text, *both, *left, *right;
    } trims[] = {
        {"  ab c  ", "ab c", "ab c  ", "  ab c"},
        {"\t\r\nстрока\r\n", "строка", "строка\r\n", "\t\r\nстрока"},
        {"   ", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& t : trims) {
        const std::string in = cp(t.text);
        EXPECT_EQ(utf8(RT(Trim)(in.c_str())), t.both);
        EXPECT_EQ(utf8(RT(TrimLeft)(in.c_str())), t.left);
        EXPECT_EQ(utf8(RT(TrimRight)(in.c_str())), t.right);
    }

    // The mixed text includes ё, ї, і and ґ, so case mapping must cover letters beyond а-я.
    const std::string mixed = cp("ёжик Abc ЯЩИК їі ґ");
    EXPECT_EQ(utf8(RT(StrUpperCase)(mixed.c_str())), "ЁЖИК ABC ЯЩИК ЇІ Ґ");
    EXPECT_EQ(utf8(RT(StrLowerCase)(mixed.c_str())), "ёжик abc ящик їі ґ");

    const std::string word = cp("Дом");
    // The index starts at 0, and any index outside the text gives "".
    EXPECT_EQ(utf8(RT(GetCharInStr)(word.c_str(), 0)), "Д");
    EXPECT_EQ(utf8(RT(GetCharInStr)(word.c_str(), 2)), "м");
    EXPECT_STREQ(RT(GetCharInStr)(word.c_str(), 3), "");
    EXPECT_STREQ(RT(GetCharInStr)(word.c_str(), -1), "");

    EXPECT_STREQ(RT(Chr)(65), "A");
    // 0xC0 is А in the code page, as utf8() shows. 0 gives "", and 256 is out of range and an
    // error.
    EXPECT_EQ(utf8(RT(Chr)(0xC0)), "А");
    EXPECT_STREQ(RT(Chr)(0), "");
    EXPECT_EQ(lastError(), "");
    RT(Chr)(256);
    EXPECT_NE(lastError(), "");
}

TEST(RuntimeStrings, ResultTextStaysValidUntilTheSameRoutineRunsAgain) {
    const char* trimmed = RT(Trim)("  first  ");
    const char* upper = RT(StrUpperCase)("second");
    // Each routine keeps its own result buffer, so IntToStr must not overwrite the texts Trim and
    // StrUpperCase returned.
    RT(IntToStr)(12345);
    EXPECT_STREQ(trimmed, "first");
    EXPECT_STREQ(upper, "SECOND");
}

TEST(RuntimeDates, DayNumbersTextsAndParts) {
    using zentra::text::Date;
    // Day numbers count from 30.12.1899 as 0, so 01.01.2000 is 36526.
    EXPECT_EQ(RT(EncodeDate)(1899, 12, 30), 0.0);
    EXPECT_EQ(RT(EncodeDate)(2000, 1, 1), 36526.0);
    EXPECT_EQ(RT(EncodeDate)(2026, 12, 11), 46367.0);
    EXPECT_STREQ(RT(DateToStr)(46367), "11.12.2026");
    EXPECT_STREQ(RT(DateToStr)(46367.75), "11.12.2026");  // the time of day is not shown
    EXPECT_EQ(RT(StrToDate)("11.12.2026"), 46367.0);
    // A two-digit year is read as 2000, matching EncodeDate(2000, 1, 1).
    EXPECT_EQ(RT(StrToDate)("01.01.00"), 36526.0);
    EXPECT_EQ(lastError(), "");

    const struct {
        double date, first, last;
        int32_t year, month, day;
    } months[] = {
        {45340, 45323, 45351, 2024, 2, 18},    // February of a leap year
        {44980.5, 44958, 44985, 2023, 2, 23},  // February of a common year
        {45290, 45261, 45291, 2023, 12, 30},   // December ends the year
    };
    for (const auto& m : months) {
        EXPECT_EQ(RT(GetFirstDate)(m.date), m.first) << m.date;
        EXPECT_EQ(RT(GetLastDate)(m.date), m.last) << m.date;
        EXPECT_EQ(RT(SubYear)(m.date), m.year);
        EXPECT_EQ(RT(SubMonth)(m.date), m.month);
        EXPECT_EQ(RT(SubDay)(m.date), m.day);
    }

    // MonthToStr gives the nominative form and MonthToStrEx the genitive, as in "мая".
    EXPECT_EQ(utf8(RT(MonthToStr)(1)), "Январь");
    EXPECT_EQ(utf8(RT(MonthToStrEx)(5)), "мая");
    EXPECT_EQ(utf8(RT(MonthToStrEx)(12)), "декабря");

    const double today = RT(NowDate)();
    // NowDate is a whole day number with no time of day.
    EXPECT_EQ(today, static_cast<double>(Date::today().serial()));
}

TEST(RuntimeDates, BadDatesAreReported) {
    // The bad inputs are: 29 February of a common year, 31.02, a word, NaN, a number too large for
    // a date, and months 13 and 0.
    RT(EncodeDate)(2023, 2, 29);
    EXPECT_NE(lastError(), "");
    RT(StrToDate)("31.02.2020");
    EXPECT_NE(lastError().find("31.02.2020"), std::string::npos) << lastError();
    RT(StrToDate)("завтра");
    EXPECT_NE(lastError(), "");
    RT(DateToStr)(std::nan(""));
    EXPECT_NE(lastError(), "");
    RT(DateToStr)(1e12);
    EXPECT_NE(lastError(), "");
    RT(MonthToStr)(13);
    EXPECT_NE(lastError(), "");
    RT(MonthToStrEx)(0);
    EXPECT_NE(lastError(), "");
}

TEST(RuntimeErrors, ASuccessfulCallClearsTheLastError) {
    RT(StrToFloat)("abc");
    ASSERT_NE(lastError(), "");
    // The error text persists across reads until another runtime call succeeds.
    EXPECT_EQ(lastError(), lastError()) << "reading the error does not clear it";
    RT(StrLen)("x");
    EXPECT_EQ(lastError(), "");
}

TEST(RuntimeErrors, FailuresWithAFailureValueAreMarkedAnswered) {
    // Routines whose contract has a failure value answer with it (the script tests it); the
    // others leave an error that ends the run.
    EXPECT_EQ(RT(FileOpen)("/nonexistent/kelvo/x.txt", 0), -1);
    EXPECT_NE(lastError(), "");
    EXPECT_EQ(RT(Kr_LastErrorAnswered)(), 1);
    EXPECT_EQ(RT(Query_Create)("Morvane.dll", "DBName=/nonexistent/kelvo/x.fdb", "select 1"), 0);
    EXPECT_NE(lastError(), "");
    EXPECT_EQ(RT(Kr_LastErrorAnswered)(), 1);
    EXPECT_EQ(RT(Query_Execute)(123456789), 0);
    EXPECT_EQ(RT(Kr_LastErrorAnswered)(), 1);
    EXPECT_EQ(RT(DialogCreate)("a", "b"), -1);
    EXPECT_EQ(RT(Kr_LastErrorAnswered)(), 1);
    RT(StrToFloat)("abc");
    EXPECT_NE(lastError(), "");
    EXPECT_EQ(RT(Kr_LastErrorAnswered)(), 0) << "StrToFloat has no failure value";
    // Query_EOF answers 1, which a script cannot tell from a real end, so the error stays
    // unanswered.
    RT(Query_EOF)(123456789);
    EXPECT_EQ(RT(Kr_LastErrorAnswered)(), 0);
    RT(StrLen)("x");
    EXPECT_EQ(RT(Kr_LastErrorAnswered)(), 0) << "a successful call clears the mark";
}

TEST(RuntimeDialogs, WithoutQtTheFormTextIsStillReadAndNoWindowIsMade) {
    // This process has no Qt: a readable form text answers -1 with the reason, a text that
    // cannot be read answers -1 with what is wrong in it; either way the script tests the -1.
    EXPECT_EQ(RT(DialogCreate)(cp("Параметры").c_str(), "object Form1: TGenForm end"), -1);
    EXPECT_NE(lastError().find("только в программе с окнами"), std::string::npos) << lastError();
    EXPECT_EQ(RT(Kr_LastErrorAnswered)(), 1);
    EXPECT_EQ(RT(DialogCreateEx)("a", "object F: TGenForm\n object X: TWhatever\n end\nend", "c"),
              -1);
    EXPECT_NE(lastError().find("TWhatever"), std::string::npos) << lastError();
    // No handle was ever made, so every other routine meets an unknown one.
    RT(DialogParamAsInteger)(1, "Edit1");
    // Handle 1 was never created, because both DialogCreate calls answered -1.
    EXPECT_NE(lastError().find("Неверный дескриптор"), std::string::npos) << lastError();
    RT(DialogSetParamAsBoolean)(1, "CheckBox1", 1);
    EXPECT_NE(lastError(), "");
    EXPECT_EQ(RT(DialogShowModal)(7), 0);
    EXPECT_NE(lastError(), "");
}

TEST(RuntimeMemory, GetMemGivesBlanksAndFreeMemIgnoresForeignAddresses) {
    const char* buffer = RT(GetMem)(5);
    // The buffer is filled with spaces and ends in a NUL, so strlen sees exactly the requested
    // length.
    EXPECT_STREQ(buffer, "     ");
    // A request above 1 << 20 bytes (1048576) is trimmed to that size. A negative one is an error.
    EXPECT_EQ(std::strlen(RT(GetMem)(100000000)), 1u << 20) << "capped";
    RT(GetMem)(-1);
    EXPECT_NE(lastError(), "");

    // What the machine would pass: its own copy of the script's text.
    char machineCopy[] = "     ";
    // An address GetMem did not hand out is left untouched and raises no error.
    RT(FreeMem)(machineCopy);
    EXPECT_EQ(lastError(), "");
    EXPECT_STREQ(machineCopy, "     ");
    RT(FreeMem)(nullptr);
    RT(FreeMem)(RT(GetMem)(3));
    EXPECT_EQ(lastError(), "");
}

TEST(RuntimeMessages, MessagesAndProgressGoToStandardErrorWithoutWaiting) {
    ::testing::internal::CaptureStderr();
    RT(ShowMessage)(cp("Отчёт готов").c_str(), cp("Внимание").c_str());
    const int32_t h = RT(StartVisual)(cp("Идёт расчёт").c_str());
    const std::string err = ::testing::internal::GetCapturedStderr();
    // ShowMessage writes the caption, then ": ", then the text.
    EXPECT_NE(err.find("Внимание: Отчёт готов"), std::string::npos) << err;
    EXPECT_NE(err.find("Идёт расчёт"), std::string::npos) << err;

    ASSERT_GT(h, 0);
    RT(StopVisual)(h);
    EXPECT_EQ(lastError(), "");
    // StopVisual on a handle already stopped is an error.
    RT(StopVisual)(h);
    EXPECT_NE(lastError(), "") << "a window stopped twice";

    const int32_t left = RT(StartVisual)("left open");
    // Kr_EndRun stops a window left open, so its handle becomes unknown.
    RT(Kr_EndRun)();
    RT(StopVisual)(left);
    EXPECT_NE(lastError(), "") << "Kr_EndRun closes the windows a script left open";
}

TEST(RuntimeExports, EveryDeclaredRoutineAndNothingOfTheInsides) {
    // The declared names, as the script library's EXTERNAL declarations spell them.
    const char* const declared[] = {
        "Chr",
        "DateToStr",
        "DialogCreate",
        "DialogCreateEx",
        "DialogFree",
        "DialogParamAsBoolean",
        "DialogParamAsDouble",
        "DialogParamAsInteger",
        "DialogParamAsString",
        "DialogSetParamAsBoolean",
        "DialogSetParamAsDouble",
        "DialogSetParamAsInteger",
        "DialogSetParamAsString",
        "DialogShowModal",
        "EncodeDate",
        "FieldNameByIndex",
        "Field_AsDouble",
        "Field_AsInteger",
        "Field_AsPChar",
        "FileClose",
        "FileCreate",
        "FileDelete",
        "FileExists",
        "FileOpen",
        "FileRead",
        "FileSeek",
        "FileWrite",
        "FloatToStr",
        "FloatToText",
        "FreeMem",
        "GetCharInStr",
        "GetFirstDate",
        "GetLastDate",
        "GetMem",
        "IntToStr",
        "IntToText",
        "Kr_EndRun",
        "Kr_LastError",
        "Kr_LastErrorAnswered",
        "MonthToStr",
        "MonthToStrEx",
        "NowDate",
        "Param_AsDouble",
        "Param_AsInteger",
        "Param_AsPChar",
        "Query_BOF",
        "Query_Create",
        "Query_EOF",
        "Query_Execute",
        "Query_FieldCount",
        "Query_First",
        "Query_Free",
        "Query_Last",
        "Query_Next",
        "Query_ParamCount",
        "Query_Prior",
        "Query_RecordCount",
        "Round",
        "ShowMessage",
        "StartVisual",
        "StopVisual",
        "StrLen",
        "StrLowerCase",
        "StrToDate",
        "StrToFloat",
        "StrToFloatDef",
        "StrToIntDef",
        "StrUpperCase",
        "SubDay",
        "SubMonth",
        "SubYear",
        "Trim",
        "TrimLeft",
        "TrimRight",

    };
    // Every name a script declares must be resolvable in the loaded library.
    for (const char* name : declared) {
        EXPECT_NE(dlsym(kelvo::testing::runtimeLibrary(), name), nullptr) << name;
    }
    // The text layer linked into the library stays inside it: a second copy of the layer in the
    // machine's process must never bind to this one.
    EXPECT_EQ(
        dlsym(kelvo::testing::runtimeLibrary(),
              "_ZN6zentra4text11upperCp1251B5cxx11ESt17basic_string_viewIcSt11char_traitsIcEE"),
        nullptr);
}

}  // namespace
