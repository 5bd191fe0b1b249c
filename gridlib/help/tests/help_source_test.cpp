// Where help pages come from: names inside the help, the help file's path, the compiled help
// book read through chmlib, damaged files, and the folder of pages that never lets a name out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "help_source.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace zentra::help;
using zentra::testing::TempDir;

std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(HelpNames, FoldedInsideTheHelpOrRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "index.html"},
        {"/index.html", "index.html"},
        {"images\\zentra.png", "images/zentra.png"},
        {"./a/./b/../c.html", "a/c.html"},
        {"a//b.html", "a/b.html"},
        {"../secret.txt", nullptr},
        {"a/../../b", nullptr},
        {"", nullptr},
        {"/", nullptr},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        const auto got = normaliseHelpName(in);
        if (out) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, out);
        } else {
            EXPECT_FALSE(got.has_value());
        }
    }
}

TEST(HelpNames, TheHelpFileHangsOffTheProgramFolderWithBackslashesAsSeparators) {
    EXPECT_EQ(helpFilePath("/opt/zentra", "Help\\Help.chm", true),
              fs::path("/opt/zentra/Help/Help.chm"));
    EXPECT_EQ(helpFilePath("/opt/zentra", "Help\\Help.chm", false), fs::path("Help/Help.chm"));
    EXPECT_EQ(helpFilePath("/opt/zentra", "/usr/share/h.chm", false), fs::path("/usr/share/h.chm"));
    EXPECT_EQ(helpFilePath("/opt/zentra", "\\h.chm", true), fs::path("/opt/zentra/h.chm"));
}

TEST(CompiledHelp, TheHelpBookReadsBackPageByPage) {
    if (!ZENTRA_HAVE_CHMCMD) GTEST_SKIP() << "no CHM compiler: the book ships as a folder";
    const auto help = openChm(ZENTRA_HELP_CHM);
    const auto index = help->read("index.html");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(*index, fileBytes(fs::path(ZENTRA_HELP_BOOK) / "index.html"));
    // Pictures come out byte for byte (the archive compresses them), and names are found
    // whatever their separators.
    EXPECT_EQ(help->read("images\\zentra.png"),
              fileBytes(fs::path(ZENTRA_HELP_BOOK) / "images/zentra.png"));
    EXPECT_TRUE(help->read("/updates.html").has_value());
    EXPECT_FALSE(help->read("missing.html").has_value());
    EXPECT_FALSE(help->read("../index.html").has_value());
}

TEST(CompiledHelp, DamagedFilesFailOrReadNothingWithoutACrash) {
    TempDir dir;
    writeFile(dir.path() / "junk.chm", std::string(4096, 'x'));
    EXPECT_THROW(openChm(dir.path() / "junk.chm"), HelpError);
    EXPECT_THROW(openChm(dir.path() / "absent.chm"), HelpError);
    if (!ZENTRA_HAVE_CHMCMD) return;
    // The real book cut short and with its middle overwritten: whatever opens reads nothing
    // wrong and nothing past the end.
    const std::string book = fileBytes(ZENTRA_HELP_CHM);
    for (size_t cut : {size_t{0x60}, size_t{0x400}, book.size() / 2}) {
        SCOPED_TRACE(cut);
        std::string damaged = book.substr(0, cut);
        writeFile(dir.path() / "cut.chm", damaged);
        try {
            const auto help = openChm(dir.path() / "cut.chm");
            (void)help->read("index.html");
            (void)help->read("images/zentra.png");
        } catch (const HelpError&) {
        }
    }
    std::string scrambled = book;
    for (size_t i = book.size() / 3; i < book.size() / 3 + 512; ++i)
        scrambled[i] = static_cast<char>(i * 37);
    writeFile(dir.path() / "scrambled.chm", scrambled);
    try {
        const auto help = openChm(dir.path() / "scrambled.chm");
        for (const char* name : {"index.html", "start.html", "catalogue.html", "orders.html",
                                 "updates.html", "style.css", "images/zentra.png"})
            (void)help->read(name);
    } catch (const HelpError&) {
    }
}

// A directory header naming a page of gigabytes is refused before the help library allocates
// it; the book's own 4 KiB pages still open.
TEST(CompiledHelp, ADirectoryPageOfGigabytesIsRefused) {
    if (!ZENTRA_HAVE_CHMCMD) GTEST_SKIP() << "no CHM compiler: the book ships as a folder";
    TempDir dir;
    std::string book = fileBytes(ZENTRA_HELP_CHM);
    ASSERT_GT(book.size(), 0x60u);
    uint64_t dirOffset = 0;
    for (int i = 7; i >= 0; --i)
        dirOffset = (dirOffset << 8) | static_cast<unsigned char>(book[0x48 + i]);
    ASSERT_EQ(book.compare(dirOffset, 4, "ITSP"), 0);
    for (uint32_t blockLen : {0xf7001000u, 0x00200000u, 0x10u}) {
        SCOPED_TRACE(blockLen);
        std::string hostile = book;
        for (int i = 0; i < 4; ++i)
            hostile[dirOffset + 0x10 + i] = static_cast<char>((blockLen >> (8 * i)) & 0xff);
        writeFile(dir.path() / "hostile.chm", hostile);
        EXPECT_THROW(openChm(dir.path() / "hostile.chm"), HelpError);
    }
    EXPECT_NE(openChm(ZENTRA_HELP_CHM), nullptr);
}

TEST(HelpFolder, UsedWithoutACompiledFileAndNeverLetsANameOut) {
    TempDir dir;
    const fs::path home = dir.path() / "home";
    // Neither file nor folder: no help.
    EXPECT_EQ(openHelp(home / "Help/Help.chm"), nullptr);
    // A folder without its start page is no help either.
    fs::create_directories(home / "Help");
    EXPECT_EQ(openHelp(home / "Help/Help.chm"), nullptr);

    writeFile(home / "Help/index.html", "<html>start</html>");
    writeFile(home / "Help/images/a.png", "PNG");
    writeFile(home / "secret.txt", "secret");
    fs::create_symlink(home / "secret.txt", home / "Help/link.txt");
    const auto help = openHelp(home / "Help/Help.chm");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->read("index.html"), "<html>start</html>");
    EXPECT_EQ(help->read("images\\a.png"), "PNG");
    EXPECT_FALSE(help->read("../secret.txt").has_value());
    EXPECT_FALSE(help->read("link.txt").has_value());
    EXPECT_FALSE(help->read("images").has_value());

    // A compiled file, once there, is preferred (and a bad one is an error, not the folder).
    writeFile(home / "Help/Help.chm", "not a help file");
    EXPECT_THROW(openHelp(home / "Help/Help.chm"), HelpError);
}

}  // namespace
