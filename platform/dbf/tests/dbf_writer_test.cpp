// Tables written by the dBASE writer and read back by python3-dbfread.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "dbf/dbf_writer.h"
#include "support/test_support.h"
#include "text/cp1251.h"

using namespace zentra::dbf;
using nlohmann::json;

namespace {

// {"fields": [[name, type, length, decimals]...], "records": [{...}], "driver": byte}
json ReadBack(const std::filesystem::path& file) {
    // Dates are turned into ISO strings so that json.dumps can write them. Strict decoding makes
    // any byte that is not valid cp1251 raise an error, which leaves stdout empty. "driver" is
    // header byte 29.
    std::string cmd =
        "/usr/bin/python3 -c '"
        "import sys, json, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding=\"cp1251\", char_decode_errors=\"strict\")\n"
        "recs = [dict((k, (v.isoformat() if hasattr(v, \"isoformat\") else v)) for k, v in "
        "r.items()) for r in t]\n"
        "hdr = open(sys.argv[1], \"rb\").read(32)\n"
        "print(json.dumps({\"fields\": [[f.name, f.type, f.length, f.decimal_count] for f in "
        "t.fields],"
        " \"records\": recs, \"driver\": hdr[29]}, ensure_ascii=False))' '" +
        file.string() + "'";
    // pclose as the deleter closes the pipe and waits for the script when the reader goes out of
    // scope.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 65536> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p.get())) > 0)
        out.append(buf.data(), n);
    EXPECT_FALSE(out.empty()) << "dbfread refused " << file;
    return out.empty() ? json::object() : json::parse(out);
}

// The test sources are UTF-8, while the table takes cp1251 bytes.
std::string Cp(const char* utf8) {
    return zentra::text::utf8ToCp1251(utf8);
}

void Save(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

TEST(DbfWriter, TypesCyrillicAndBlanksReadBack) {
    zentra::testing::TempDir dir;
    // "Наименование" is 12 cp1251 bytes and is cut to "Наименован". The date field's length 0
    // becomes 8, and the empty fourth name becomes "F4".
    Table t({{Cp("Наименование"), FieldType::Character, 20, 0},
             {Cp("Цена"), FieldType::Numeric, 15, 2},
             {Cp("Дата"), FieldType::Date, 0, 0},
             {"", FieldType::Character, 255, 0}});
    t.AppendRecord();
    EXPECT_TRUE(t.SetText(0, Cp("Чай \"Высший\" <сорт>")));
    // Written with 2 decimals as "1234.57", right-aligned in 15 bytes.
    EXPECT_TRUE(t.SetNumber(1, 1234.567));
    EXPECT_TRUE(t.SetDate(2, 2026, 12, 31));
    // 300 bytes are cut to 255, and the call still answers true.
    EXPECT_TRUE(t.SetText(3, std::string(300, 'z')));
    t.AppendRecord();  // all blank
    t.AppendRecord();
    EXPECT_FALSE(t.SetNumber(1, 1e20));  // too wide for N(15,2): left blank
    // Field 1 is numeric, so text is refused.
    EXPECT_FALSE(t.SetText(1, "abc"));
    // Written as "-5.00", right-aligned.
    EXPECT_TRUE(t.SetNumber(1, -5));
    Save(dir.path() / "t.dbf", t.Bytes(2026, 12, 13));
    json j = ReadBack(dir.path() / "t.dbf");
    ASSERT_TRUE(j.contains("fields"));
    EXPECT_EQ(j["driver"], 0xC9);
    EXPECT_EQ(j["fields"], json::parse(R"([["Наименован","C",20,0],["Цена","N",15,2],
                                          ["Дата","D",8,0],["F4","C",255,0]])"));
    ASSERT_EQ(j["records"].size(), 3u);
    json r0 = j["records"][0];
    EXPECT_EQ(r0["Наименован"], "Чай \"Высший\" <сорт>");
    EXPECT_EQ(r0["Цена"], 1234.57);
    EXPECT_EQ(r0["Дата"], "2026-12-31");
    EXPECT_EQ(r0["F4"], std::string(255, 'z'));
    json r1 = j["records"][1];
    EXPECT_EQ(r1["Наименован"], "");
    // dbfread reads blank numeric and date fields as null and a blank character field as an empty
    // string.
    EXPECT_TRUE(r1["Цена"].is_null());
    EXPECT_TRUE(r1["Дата"].is_null());
    EXPECT_TRUE(j["records"][2]["Цена"] == -5);
}

TEST(DbfWriter, NamesCutToTenBytesStayUnique) {
    Table t({{"ABCDEFGHIJKL", FieldType::Character, 5, 0},
             {"ABCDEFGHIJXY", FieldType::Character, 5, 0},
             {"ABCDEFGHIJ", FieldType::Character, 5, 0},
             {"", FieldType::Character, 5, 0},
             {"F4", FieldType::Character, 5, 0}});
    std::vector<std::string> names;
    for (const Field& f : t.Fields())
        names.push_back(f.Name);
    // "ABCDEFGHIJKL" keeps the cut name, the next two clash and get "_2" and "_3" on 8 bytes, the
    // empty fifth-position-free name becomes "F4", and the explicit "F4" becomes "F4_2".
    EXPECT_EQ(names,
              (std::vector<std::string>{"ABCDEFGHIJ", "ABCDEFGH_2", "ABCDEFGH_3", "F4", "F4_2"}));
}

TEST(DbfWriter, TableWithoutRecordsAndFileLayout) {
    Table t({{"A", FieldType::Numeric, 15, 3}});
    std::string b = t.Bytes(2026, 1, 2);
    // Header, one descriptor, 0x0D and 0x1A, with no record bytes between them.
    ASSERT_EQ(b.size(), 32u + 32u + 1u + 1u);
    EXPECT_EQ(b[0], 0x03);
    // 2026 - 1900 = 126.
    EXPECT_EQ(b[1], char(126));
    EXPECT_EQ(b[32 + 32], 0x0D);
    EXPECT_EQ(b.back(), 0x1A);
}

TEST(DbfWriter, TooManyWideFieldsRefused) {
    // 300 fields of 255 bytes plus the leading byte make 76501 bytes per record, over 65535.
    std::vector<Field> fields(300, Field{"X", FieldType::Character, 255, 0});
    EXPECT_THROW(Table{fields}, DbfError);
}
