// Display texts through data formats: numeric and date pictures, the catalogue formats and the
// error text, with the Russian format settings.
#include <gtest/gtest.h>

#include "document/view/data_format.h"
#include "text/cp1251.h"

using namespace zentra::report;
using zentra::text::cp1251ToUtf8;
using zentra::text::FormatSettings;
using zentra::text::utf8ToCp1251;

namespace {

// One row of the table: a cell text and its data format, both converted to cp1251 before the call,
// and the display text expected back. The failed flag is the expected Failed of the result. Every
// failing row in the table expects the error text "# Формат #".
struct Case {
    const char* text;    // UTF-8
    const char* format;  // UTF-8
    const char* shown;   // UTF-8
    bool failed;
};

// withNbsp puts these bytes in place of each "_" of an expected text, so the rows can write the
// grouping space as a plain underscore.
const char* const kNbsp = "\xC2\xA0";

// Searches again from the start after each replacement, which ends because kNbsp holds no "_". For
// example "1_234_567,89" becomes "1", kNbsp, "234", kNbsp, "567,89".
std::string withNbsp(std::string s) {
    for (size_t p; (p = s.find('_')) != std::string::npos;)
        s.replace(p, 1, kNbsp);
    return s;
}

// Parameterised fixture: each INSTANTIATE_TEST_SUITE_P below runs ShowsTheFormattedText once for
// every Case it lists.
class DataFormatTable : public ::testing::TestWithParam<Case> {};

TEST_P(DataFormatTable, ShowsTheFormattedText) {
    const Case& c = GetParam();
    // Both texts go in as cp1251. The false asks for the format to be applied rather than the raw
    // text. The Russian settings read and write "," as the decimal separator, as the inputs
    // "1234,567" and outputs "1234,57" show.
    TDisplayText d = FormatCellText(utf8ToCp1251(c.text), utf8ToCp1251(c.format), false,
                                    FormatSettings::russian());
    // The result comes back in cp1251, so it is turned into UTF-8 before it is compared with the
    // expected text after its underscores are replaced.
    EXPECT_EQ(cp1251ToUtf8(d.Text), withNbsp(c.shown)) << c.format << " of " << c.text;
    // Failed is checked on its own, because a failing row still hands back a text to show.
    EXPECT_EQ(d.Failed, c.failed) << c.format << " of " << c.text;
}

// "_" in an expected text stands for the no-break space the settings group thousands with.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DataFormatTable,
    ::testing::Values(
        Case{"1234,567", "Числовой=0.00", "1234,57", false},
        Case{"2,675", "0.00", "2,68", false},  // the typed value rounds half up
        Case{"1234567,891", "#,##0.00", "1_234_567,89", false},
        Case{"-1234567", "#,##0", "-1_234_567", false},
        Case{"1234,5", "Денежный=# ##0.00р.", "1 234,50р.", false},
        Case{"1234567", "# ##0", "1234 567", false},        // extra digits go to the first place
        Case{"0,125", "Процентный=0.00%", "0,13%", false},  // "%" never scales
        Case{"0", "Денежный (показывать суммы <> 0)=#,##0.00;; ", " ", false},
        Case{"-5", "#,##0.00;; ", "-5,00", false}, Case{"-5", "0.00;(0.00)", "(5,00)", false},
        Case{"-0,001", "0.00;(0.00)", "0,00", false},  // rounds to zero: no negative form
        Case{"-0,001", "0.00", "0,00", false}, Case{"5", "0.##", "5", false},
        Case{"5,1", "0.##", "5,1", false}, Case{"7", "000", "007", false},
        Case{"0", "#", "", false}, Case{"2,5", "0", "3", false}, Case{"-2,5", "0", "-3", false},
        Case{"0,5", ".00", ",50", false}, Case{"12345", "0.00E+00", "1,23E+04", false},
        Case{"0,00012", "0.00e-00", "1,20e-04", false}, Case{"12345", "0.0E-0", "1,2E4", false},
        Case{"99999", "0.0E+00", "1,0E+05", false},  // rounding carries into the exponent
        Case{"12", "\"Итого: \"0", "Итого: 12", false},
        Case{"5", "0 \"mm\"", "5 mm", false},  // a quoted "m" is no date code
        Case{"12,5", "Числовой=", "12,5", false}, Case{"", "0.00", "0,00", false},
        Case{"1 234,5", "0.0", "1234,5", false}, Case{"abc", "0.00", "# Формат #", true},
        Case{"1,2,3", "0.00", "# Формат #", true}));

// Dates are typed as dd.mm.yyyy, with an optional time. Day and month names come out in Russian,
// so 14.12.2026 shows "понедельник" for "dddd" and "Пн" for "ddd". "31.02.2026" is no real day and
// fails. An empty text shows empty and does not fail, unlike the numeric "0.00" row, which shows
// "0,00". After "hh" both "mm" and "nn" give minutes. Codes match in either case ("DD.MM.YYYY").
INSTANTIATE_TEST_SUITE_P(
    Dates, DataFormatTable,
    ::testing::Values(Case{"05.03.2026", "Дата=dd.mm.yyyy", "05.03.2026", false},
                      Case{"не дата", "Дата=dd.mm.yyyy", "# Формат #", true},
                      Case{"31.02.2026", "dd.mm.yyyy", "# Формат #", true},
                      Case{"", "dd.mm.yyyy", "", false},
                      Case{"05.03.2026", "d/m/yy", "5.3.26", false},
                      Case{"14.12.2026", "День прописью=dddd", "понедельник", false},
                      Case{"14.12.2026", "ddd", "Пн", false},
                      Case{"05.03.2026", "Месяц прописью=mmmm", "Март", false},
                      Case{"05.03.2026", "mmm yyyy", "мар 2026", false},
                      Case{"05.03.2026 14:07", "hh:mm", "14:07", false},
                      Case{"05.03.2026 14:07", "dd.mm.yyyy hh:mm", "05.03.2026 14:07", false},
                      Case{"05.03.2026 14:07:09", "hh:nn:ss", "14:07:09", false},
                      Case{"05.03.2026 14:07", "h:mm ampm", "2:07 PM", false},
                      Case{"05.03.2026 09:00", "h am/pm", "9 am", false},
                      Case{"05.03.2026 00:30", "hh:nn AM/PM", "12:30 AM", false},
                      Case{"05.03.2026 14:07", "zzz", "000", false},
                      Case{"05.03.2026", "DD.MM.YYYY", "05.03.2026", false},
                      Case{"05.03.2026", "\"d\" d", "d 5", false}));

// A "Текстовый" format in any letter case, or an empty format, shows the text as typed and never
// fails, even where the text is a number such as "12,5".
INSTANTIATE_TEST_SUITE_P(Unformatted, DataFormatTable,
                         ::testing::Values(Case{"abc", "Текстовый=255", "abc", false},
                                           Case{"12,5", "ТЕКСТОВЫЙ", "12,5", false},
                                           Case{"abc", "", "abc", false}));

// The raw flag wins over the format: "abc" would fail "0.00", but here it comes back unchanged and
// Failed stays false.
TEST(DataFormat, RawDataShowsTheTextUnchanged) {
    TDisplayText d = FormatCellText("abc", "0.00", true, FormatSettings::russian());
    EXPECT_EQ(d.Text, "abc");
    EXPECT_FALSE(d.Failed);
}

// Starts from default settings and changes only the separators. Picture "," and "." take the
// settings' thousand and decimal separators, so "#,##0.00" on 1234.5 gives "1,234.50". In a date
// picture "." stays a literal dot, while "/" becomes dateSeparator and ":" becomes timeSeparator.
// The input must use the same settings, so the time is typed as "14-07".
TEST(DataFormat, SeparatorsComeFromTheSettings) {
    FormatSettings fs;
    fs.decimalSeparator = '.';
    fs.thousandSeparator = ",";
    fs.dateSeparator = '/';
    fs.timeSeparator = '-';
    EXPECT_EQ(FormatCellText("1234.5", "#,##0.00", false, fs).Text, "1,234.50");
    EXPECT_EQ(FormatCellText("05/03/2026 14-07", "dd.mm.yy hh:mm", false, fs).Text,
              "05.03.26 14-07");
    EXPECT_EQ(FormatCellText("05/03/2026", "d/m", false, fs).Text, "5/3");
}

// "1E300" through "0" gives 301 characters, which is every digit of the number written out. "INF"
// is refused. A quote left open takes the rest of the picture as literal text. Empty sections
// after ";" leave a positive value shown through the first section.
TEST(DataFormat, HugeAndOddValuesDoNotBreakTheFormatter) {
    const FormatSettings& fs = FormatSettings::russian();
    EXPECT_EQ(FormatCellText("1E300", "0", false, fs).Text.size(), 301u);
    EXPECT_FALSE(FormatCellText("1E300", "0.00E+00", false, fs).Failed);
    EXPECT_TRUE(FormatCellText("INF", "0", false, fs).Failed);
    EXPECT_EQ(FormatCellText("5", "\"unterminated", false, fs).Text, "unterminated");
    EXPECT_EQ(FormatCellText("5", "0;;;;", false, fs).Text, "5");
}

// Date codes such as "dd", "AMPM" or a lone "h" make a date picture even beside a digit
// placeholder. Letters inside quotes do not count, and neither do "#", "0", "." or blanks.
TEST(DataFormat, DatePictureDetection) {
    EXPECT_TRUE(IsDatePicture("dd"));
    EXPECT_TRUE(IsDatePicture("AMPM"));
    EXPECT_TRUE(IsDatePicture("0 h"));
    EXPECT_FALSE(IsDatePicture("0.00 \"dmy\""));
    EXPECT_FALSE(IsDatePicture("# ##0.00"));
}

}  // namespace
