// SYLK export: the exact records of an empty set, and a set with Cyrillic, line breaks and ";"
// read back by gnumeric's ssconvert.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pick_list.h"
#include "support/test_support.h"
#include "sylk_export.h"
#include "text/cp1251.h"

using namespace zentra;
using namespace zentra::grid;

namespace {

// Builds an open in-memory set whose five fields are the column indexes 0 to 4 that the SylkColumn
// entries refer to: text, a float with two decimals, an integer state, a date and an integer large
// enough to need 64 bits.
std::unique_ptr<data::MemoryDataSet> dataSet(std::vector<std::vector<data::Value>> rows) {
    std::vector<data::FieldDef> defs = {{"FNAME", "", data::FieldKind::Text, 60},
                                        {"FPRICE", "", data::FieldKind::Float, 0, 2},
                                        {"FSTATE", "", data::FieldKind::Integer},
                                        {"FDATE", "", data::FieldKind::Date},
                                        {"FBIG", "", data::FieldKind::Integer}};
    auto ds = std::make_unique<data::MemoryDataSet>(std::move(defs));
    ds->setInitialRows(std::move(rows));
    ds->open();
    return ds;
}

// Reads the whole file as bytes, with no line-end translation, so the CR LF of each record stays
// as written.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// ssconvert reads SYLK texts as Latin-1: take its UTF-8 back to bytes, then read them as cp1251.
std::string fromLatin1(const std::string& utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = utf8[i];
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else {
            // A non-ASCII byte comes back from ssconvert as two UTF-8 bytes, and the loop never
            // expects more; five bits of the lead and six of the follower rebuild it, for example
            // C3 80 giving ((0x03) << 6) | 0x00 = 0xC0.
            bytes += static_cast<char>(((c & 0x1F) << 6) | (utf8[++i] & 0x3F));
        }
    }
    return text::cp1251ToUtf8(bytes);
}

// The state field's values "1" and "0" shown through this list; the export writes the shown text,
// as the "Нет" cell for 0 proves.
const PickList kStates{{"1", "В продаже", "В продаже"}, {"0", "Нет", "Нет"}};

}  // namespace

// The rfind at position 0 checks that the text starts with the header records; all 36 "P;P" format
// records, the first one included, follow a CR LF, which the loop at the end counts.
TEST(SylkExport, EmptySetWritesHeaderTitlesAndEnd) {
    auto ds = dataSet({});
    // One column over field 0 with a title in two parts; the tail shows the parts joined in the
    // title cell of row Y2 by "\x1b :".
    std::string t = SylkText(*ds, {{{"Наименование", "товара"}, 200, 0, nullptr}});
    EXPECT_EQ(t.rfind("ID;PWXL;N;E\r\nP;PGeneral\r\nP;P0\r\n", 0), 0u);
    EXPECT_NE(t.find("\r\nP;P#\" \"?/?\r\nP;P#\" \"?\?/??\r\nP;Pdd/mm/yyyy\r\n"),
              std::string::npos);
    EXPECT_NE(t.find("P;P#,##0_\x1bNs_.;;\\-#,##0_\x1bNs_.\r\n"), std::string::npos);
    EXPECT_NE(t.find("P;P[h]:mm:ss\r\nP;P_-* #,##0\"$\"_-;;\\-* #,##0\"$\"_-;;_-* \"-\"\"$\"_-;;"
                     "_-@_-\r\n"),
              std::string::npos);
    const std::string tail =
        "P;FArial Cyr;M200\r\nP;FArial Cyr;M200\r\nP;FArial Cyr;M200\r\nP;FArial Cyr;M200\r\n"
        "F;P0;DG0G8;M255\r\nO;L;D;V0;K47;G100 0.001\r\n"
        "F;W1 1 33\r\nF;SLRTBM0;Y2;X1\r\nC;Y2;X1;K\"Наименование\x1b :товара\"\r\nE\r\n";
    ASSERT_GE(t.size(), tail.size());
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
    int formats = 0;
    for (std::size_t p = 0; (p = t.find("\r\nP;P", p)) != std::string::npos; ++p)
        ++formats;
    EXPECT_EQ(formats, 36);
}

TEST(SylkExport, RecordsByFieldKind) {
    // Row one covers each field kind and a text holding ";", CR LF and a lone LF; row two has
    // nulls and a state of 7 that the pick list lacks.
    auto ds = dataSet({{"a;b\r\nc\nd", 1.5, 0, data::Value(text::Date::fromYmd(2026, 1, 2)),
                        int64_t{123456789012345}},
                       {data::Value(), data::Value(), 7, data::Value(), data::Value()}});
    std::string t = SylkText(*ds, {{{"N"}, 60, 0, nullptr},
                                   {{"P"}, 60, 1, nullptr},
                                   {{"S"}, 60, 2, &kStates},
                                   {{"D"}, 60, 3, nullptr},
                                   {{"B"}, 60, 4, nullptr}});
    // Data starts at row Y3, below the title row Y2.
    std::string rows = t.substr(t.find("C;Y3;"));
    // Each ";" is doubled and each line break, CR LF or LF alike, becomes "\x1b :"; the date gets
    // an F record and then a number cell; row two writes no cells at all, so E follows row three.
    EXPECT_EQ(rows,
              "C;Y3;X1;K\"a;;b\x1b :c\x1b :d\"\r\nC;Y3;X2;K1.5\r\nC;Y3;X3;K\"Нет\"\r\n"
              "F;P19;FG0G;Y3;X4\r\nC;K46024\r\nC;Y3;X5;K123456789012345\r\nE\r\n");
}

TEST(SylkExport, SsconvertReadsItBack) {
    // The test fails, rather than skips, when the converter is missing.
    if (std::system("command -v ssconvert > /dev/null 2>&1") != 0)
        GTEST_FAIL() << "ssconvert (gnumeric) is not installed; tools/setup.sh installs it";
    zentra::testing::TempDir dir;
    auto ds = dataSet(
        {{"Привет; мир", 1234.25, 1, data::Value(text::Date::fromYmd(2026, 3, 4)), int64_t{42}},
         {"две\r\nстроки", -0.5, 0, data::Value(), data::Value()}});
    // Leaves the set on record 1 so the check after the export can see the position come back.
    ds->moveTo(1);
    std::vector<SylkColumn> cols = {{{"Имя"}, 120, 0, nullptr},
                                    {{"Цена"}, 60, 1, nullptr},
                                    {{"Состояние"}, 60, 2, &kStates},
                                    {{"Дата"}, 60, 3, nullptr},
                                    {{"Код"}, 60, 4, nullptr}};
    const std::string slk = dir.file("out.slk"), csv = dir.file("out.csv");
    ExportToSylk(*ds, cols, slk);
    EXPECT_EQ(ds->recNo(), 1);  // the position is restored
    const std::string raw = readFile(slk);
    // The file holds cp1251 bytes, with the ";" doubled.
    EXPECT_NE(raw.find(text::utf8ToCp1251("Привет;; мир")), std::string::npos);
    std::string cmd = "ssconvert " + slk + " " + csv + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string back = fromLatin1(readFile(csv));
    EXPECT_NE(back.find("Имя,Цена,Состояние,Дата,Код"), std::string::npos) << back;
    EXPECT_NE(back.find("\"Привет; мир\",1234.25,\"В продаже\""), std::string::npos) << back;
    EXPECT_NE(back.find("2026"), std::string::npos) << back;
    EXPECT_NE(back.find(",42"), std::string::npos) << back;
    // The CR LF inside the text comes back from ssconvert as " :".
    EXPECT_NE(back.find("\"две :строки\",-0.5,Нет"), std::string::npos) << back;
}
