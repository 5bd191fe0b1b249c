#include "package_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "crypt.h"
#include "install_fixture.h"
#include "package_writer.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::updates;
namespace fs = std::filesystem;

namespace {

std::string fileBytes(const fs::path& p) {
    return updates::testing::readFile(p);
}

void putU32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

TEST(PackageReader, NamesInCp866OrUtf8AndExactComparison) {
    zentra::testing::TempDir dir;
    for (bool utf8 : {false, true}) {
        const fs::path zip = dir.path() / (utf8 ? "u.zip" : "c.zip");
        writePackage(
            {{"update.xml", "x", true}, {"Дрель-№1.jpg", "p", true}, {"A.JPG", "q", false}}, zip,
            utf8);
        const std::string raw = fileBytes(zip);
        // CP866 bytes of "Дрель" (84 E0 A5 AB EC) or the UTF-8 ones.
        EXPECT_EQ(raw.find(utf8 ? "\xD0\x94\xD1\x80" : "\x84\xE0\xA5\xAB\xEC") != std::string::npos,
                  true);
        PackageReader r;
        r.open(zip.string());
        ASSERT_EQ(r.members().size(), 3u);
        EXPECT_EQ(r.members()[0].name, "update.xml");
        EXPECT_EQ(r.members()[1].name, "Дрель-№1.jpg");
        EXPECT_EQ(r.members()[1].utf8Flag, utf8);
        EXPECT_NE(r.find("Дрель-№1.jpg"), nullptr);
        EXPECT_EQ(r.find("A.jpg"), nullptr);
        EXPECT_EQ(r.readDeciphered(*r.find("Дрель-№1.jpg")), "p");
        EXPECT_EQ(r.read(*r.find("A.JPG")), "q");
    }
    // A name CP866 cannot hold goes in UTF-8 with the flag even when not asked.
    const fs::path zip = dir.path() / "mixed.zip";
    writePackage({{"update.xml", "x", true}, {"日本.inf", "p", true}}, zip, false);
    PackageReader r;
    r.open(zip.string());
    EXPECT_EQ(r.members()[1].name, "日本.inf");
    EXPECT_TRUE(r.members()[1].utf8Flag);
}

TEST(PackageReader, CapsHoldWhateverTheHeadersDeclare) {
    zentra::testing::TempDir dir;
    const fs::path zip = dir.path() / "big.zip";
    writePackage({{"update.xml", std::string(3 << 20, 'z'), false}}, zip, false);
    PackageLimits limits;
    limits.maxMemberBytes = 1 << 20;
    {
        PackageReader r;
        r.open(zip.string(), limits);
        EXPECT_THROW(r.read(r.members()[0]), PackageError);
        EXPECT_LE(r.bytesRead(), 1u << 20);
    }
    // The same member declaring 1 KB in both headers still stops at the cap (or as damaged),
    // never with more than the cap in memory.
    std::string bytes = fileBytes(zip);
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    putU32(bytes, 22, 1024);
    putU32(bytes, central + 24, 1024);
    std::ofstream(dir.path() / "lying.zip", std::ios::binary) << bytes;
    limits.maxMemberBytes = 2 << 20;
    PackageReader r;
    try {
        r.open((dir.path() / "lying.zip").string(), limits);
        EXPECT_THROW(r.read(r.members()[0]), PackageError);
    } catch (const PackageError&) {
        // Refused as damaged when opened: also sound.
    }
    EXPECT_LE(r.bytesRead(), 2u << 20);

    // The archive total and the member count.
    writePackage({{"a.inf", std::string(600 << 10, 'a'), false},
                  {"b.inf", std::string(600 << 10, 'b'), false}},
                 zip, false);
    limits = {};
    limits.maxArchiveBytes = 1 << 20;
    PackageReader total;
    total.open(zip.string(), limits);
    EXPECT_NO_THROW(total.read(total.members()[0]));
    EXPECT_THROW(total.read(total.members()[1]), PackageError);
    limits = {};
    limits.maxMembers = 1;
    EXPECT_THROW(PackageReader().open(zip.string(), limits), PackageError);
}

TEST(PackageReader, DamagedArchivesAndMembersFail) {
    zentra::testing::TempDir dir;
    const fs::path zip = dir.path() / "p.zip";
    writePackage({{"update.xml", std::string(5000, 'x'), true}}, zip, false);
    const std::string bytes = fileBytes(zip);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {{"truncated", bytes.substr(0, bytes.size() / 2)},
                 {"empty file", ""},
                 {"not a zip", std::string(100, 'Q')}};
    for (const auto& c : cases) {
        std::ofstream(dir.path() / "bad.zip", std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_THROW(PackageReader().open((dir.path() / "bad.zip").string()), PackageError)
            << c.what;
    }
    // Undecipherable members: a length that is no multiple of 8, and a final block whose count
    // says 200 (the enciphered form of 16 bytes ending in 0xC8, cut before its real final block).
    std::string cut =
        app::encipherStream(std::string(15, 'a') + "\xC8", app::CryptKey::Workstation);
    cut.resize(16);
    writePackage({{"a.jpg", "1234567", false}, {"b.jpg", cut, false}}, zip, false);
    PackageReader r;
    r.open(zip.string());
    for (const auto& m : r.members()) {
        try {
            r.readDeciphered(m);
            ADD_FAILURE() << m.name;
        } catch (const PackageError& e) {
            EXPECT_STREQ(e.what(), "Invalid file format");
        }
    }
}
