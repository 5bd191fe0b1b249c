// The engine on real files: round trip, sections moved last with the rest untouched, damaged
// files set aside, unreadable ones left alone, file naming and the program folder fallback,
// and the gridlib-ufs listing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "component_state.h"
#include "fs_engine.h"
#include "support/test_support.h"

namespace zentra::formsetup {
namespace {

namespace fs = std::filesystem;
using zentra::testing::TempDir;

// Reads the whole file as raw bytes, so tests can compare it and patch exact byte offsets.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeAll(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Only bounds.left comes from the argument, which lets a test tell which save a loaded section
// came from.
SectionData sampleSection(int left) {
    SectionData s;
    s.bounds = {left, 20, 640, 480, 0};
    s.splitters.push_back({"Splitter1", "pLeft", 0, 0, 200, 400});
    s.pages.push_back({"pcMain", "tsOrders"});
    GridState g;
    g.columns.push_back({"FNAME", 100, true, "Name", -1, true});
    const StreamComponent c = gridStream("dbgProducts", g);
    s.components.push_back({"dbgProducts", c.className, writeComponentStream(c)});
    return s;
}

struct EngineTest : ::testing::Test {
    TempDir dir;
    fs::path file = dir.path() / "SYSDBA.ufs";
    std::vector<std::string> warnings;
    // Each call makes a fresh TFSEngine that reads and writes the same SYSDBA.ufs, so nothing
    // carries over between calls except the file; every warning is collected for the assertions.
    TFSEngine engine() {
        TFSEngine e(SettingsLocation{file, file});
        e.warn = [this](const std::string& w) { warnings.push_back(w); };
        return e;
    }
};

TEST_F(EngineTest, SavedSectionLoadsBack) {
    EXPECT_EQ(engine().load("MainClient").status, LoadStatus::NoFile);
    ASSERT_TRUE(engine().save("MainClient", sampleSection(10)));
    const LoadResult r = engine().load(" MainClient ");
    ASSERT_EQ(r.status, LoadStatus::Loaded);
    EXPECT_EQ(*r.data, sampleSection(10));
    EXPECT_EQ(engine().load("TfSearch").status, LoadStatus::NoSection);
    EXPECT_TRUE(warnings.empty());
}

// After three saves the file holds MainClient, TfNewOrder, TfSearch; saving MainClient again must
// drop its old copy and append the new one.
TEST_F(EngineTest, SavingMovesTheSectionLastAndKeepsTheOthers) {
    ASSERT_TRUE(engine().save("MainClient", sampleSection(1)));
    ASSERT_TRUE(engine().save("TfNewOrder", sampleSection(2)));
    ASSERT_TRUE(engine().save("TfSearch", sampleSection(3)));
    const std::string before = readAll(file);
    const auto old = parseUfsFile(before);

    ASSERT_TRUE(engine().save("MainClient", sampleSection(4)));
    const std::string after = readAll(file);
    const auto now = parseUfsFile(after);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].name, "TfNewOrder");
    EXPECT_EQ(now[1].name, "TfSearch");
    EXPECT_EQ(now[2].name, "MainClient");
    // The two other sections are the same bytes, now at the front.
    const size_t kept = old[1].offset + 0;
    EXPECT_EQ(after.substr(0, before.size() - kept), before.substr(kept));
    EXPECT_EQ(engine().load("MainClient").data->bounds.left, 4);
}

TEST_F(EngineTest, DamagedFileIsSetAsideAndTheNextSaveStartsAfresh) {
    ASSERT_TRUE(engine().save("MainClient", sampleSection(1)));
    ASSERT_TRUE(engine().save("TfSearch", sampleSection(2)));
    std::string bytes = readAll(file);
    // The 8-byte little-endian size starts after the 101-byte name and 3 unused bytes, at 104; its
    // seventh byte set to 0x40 adds 0x40 << 48, still positive but far past the file.
    bytes[104 + 6] = 0x40;  // first section's size far past the end
    writeAll(file, bytes);
    // A stale .bad file is planted so the test can check that setting aside replaces it.
    writeAll(dir.path() / "SYSDBA.ufs.bad", "an older damaged file");

    const LoadResult r = engine().load("MainClient");
    EXPECT_EQ(r.status, LoadStatus::Damaged);
    EXPECT_FALSE(r.data);
    // The damaged file is moved away: its path is gone, the .bad file holds the damaged bytes, and
    // exactly one warning names it.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readAll(dir.path() / "SYSDBA.ufs.bad"), bytes);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("SYSDBA.ufs.bad"), std::string::npos);

    // With the damaged file gone, the next save writes a file holding only the new section.
    ASSERT_TRUE(engine().save("MainClient", sampleSection(5)));
    const std::string fresh = readAll(file);
    const auto sections = parseUfsFile(fresh);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(parseSectionData(sections[0].data), sampleSection(5));
}

TEST_F(EngineTest, DamagedSectionDataIsNotApplied) {
    SectionData s = sampleSection(1);
    std::string data = buildSectionData(s);
    // The file layout here is whole and only the section data is short, yet the engine still
    // treats the file as damaged and sets it aside.
    data.resize(data.size() - 10);  // the grid record is cut
    writeAll(file, sectionBytes("MainClient", data));
    EXPECT_EQ(engine().load("MainClient").status, LoadStatus::Damaged);
    EXPECT_TRUE(fs::exists(dir.path() / "SYSDBA.ufs.bad"));
}

TEST_F(EngineTest, DamagedFileFoundWhileSavingIsSetAsideToo) {
    // Text that is not in the layout is set aside during a save, and the save then succeeds on a
    // fresh file.
    writeAll(file, "not a settings file at all, just text");
    ASSERT_TRUE(engine().save("MainClient", sampleSection(1)));
    EXPECT_EQ(readAll(dir.path() / "SYSDBA.ufs.bad"), "not a settings file at all, just text");
    EXPECT_EQ(engine().load("MainClient").status, LoadStatus::Loaded);
}

TEST_F(EngineTest, UnreadableFileIsLeftAlone) {
    fs::create_directory(file);  // readable by nobody as a file, whoever runs the test
    // Unreadable is kept apart from damaged: the load reports Unreadable, the save fails, nothing
    // is renamed to .bad, and the two calls give two warnings.
    EXPECT_EQ(engine().load("MainClient").status, LoadStatus::Unreadable);
    EXPECT_FALSE(engine().save("MainClient", sampleSection(1)));
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_FALSE(fs::exists(dir.path() / "SYSDBA.ufs.bad"));
    EXPECT_EQ(warnings.size(), 2u);
}

// The cases expect blanks trimmed; separators, reserved and control characters turned into '_'; a
// leading dot replaced; an empty name or ".." mapped to Local; and non-ASCII letters kept.
TEST(SettingsLocation, UserNamesAreMadeSafe) {
    const struct {
        const char* user;
        const char* file;
    } cases[] = {
        {"SYSDBA", "SYSDBA"},
        {"  sysdba  ", "sysdba"},
        {"../../etc/passwd", "_._.._etc_passwd"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"..", "Local"},
        {".hidden", "_hidden"},
        {"", "Local"},
        {"tab\there", "tab_here"},
        {"Иванов", "Иванов"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeUserFileName(c.user), c.file) << c.user;
    const std::string longName(300, 'x');
    // Long names are cut to 100 bytes: 300 'x' give 100.
    EXPECT_EQ(safeUserFileName(longName).size(), 100u);
    std::string cyr;
    for (int i = 0; i < 60; ++i)
        cyr += "Ж";  // two bytes each: cut on a character boundary
    // 60 two-byte letters make 120 bytes, and the cut keeps 50 whole letters, exactly 100 bytes.
    EXPECT_EQ(safeUserFileName(cyr).size(), 100u);
}

// Writes go beside the program when that folder is writable and to the config folder otherwise,
// while reading may still use the program folder's file.
TEST(SettingsLocation, ReadOnlyProgramFolderFallsBackToTheUsersFolder) {
    TempDir dir;
    const fs::path program = dir.path() / "program", config = dir.path() / "config" / "zentra";
    fs::create_directories(program);
    SettingsLocation loc = settingsLocation(program, "SYSDBA", config);
    EXPECT_EQ(loc.writePath, program / "SYSDBA.ufs");

    // A folder the program cannot write to: one that is gone, or (when not root) read-only.
    const fs::path gone = dir.path() / "missing";
    // The missing folder sends writes to config, which the test never creates, so the saves into
    // it expect the engine to make it.
    loc = settingsLocation(gone, "SYSDBA", config);
    EXPECT_EQ(loc.writePath, config / "SYSDBA.ufs");
    // Root ignores permission bits, so the read-only case runs only for other users.
    if (::geteuid() != 0) {
        writeAll(program / "SYSDBA.ufs",
                 sectionBytes("MainClient", buildSectionData(sampleSection(7))));
        // Owner read and execute without write makes the program folder read-only while its file
        // stays readable.
        fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
        loc = settingsLocation(program, "SYSDBA", config);
        EXPECT_EQ(loc.readPath, program / "SYSDBA.ufs");  // read beside the program until saved
        EXPECT_EQ(loc.writePath, config / "SYSDBA.ufs");
        TFSEngine e(loc);
        EXPECT_EQ(e.load("MainClient").data->bounds.left, 7);
        // The save builds on what was read beside the program, so the config file ends up with
        // both MainClient and TfSearch.
        ASSERT_TRUE(e.save("TfSearch", sampleSection(8)));
        EXPECT_EQ(parseUfsFile(readAll(config / "SYSDBA.ufs")).size(), 2u);  // both kept
        fs::permissions(program, fs::perms::owner_all);
    }
    // In either branch loc now sends writes to config, so this save lands there.
    TFSEngine e(loc);
    ASSERT_TRUE(e.save("MainClient", sampleSection(9)));
    EXPECT_TRUE(fs::exists(config / "SYSDBA.ufs"));
}

// Runs gridlib-ufs with the arguments; standard output and the exit code.
std::pair<std::string, int> runTool(const std::string& args) {
    // Standard error is merged into the captured output so error text can be searched; GRIDLIB_UFS
    // supplies the tool's path.
    const std::string cmd = std::string(GRIDLIB_UFS) + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose returns a wait status, and WEXITSTATUS takes the tool's exit code from it.
    const int status = ::pclose(p);
    return {out, WEXITSTATUS(status)};
}

// A good file gives exit 0 and the exact listing. Damage gives exit 1 with the failing component
// or the break named. No arguments give exit 2.
TEST_F(EngineTest, DumpListsSectionsAndRecordsAndRefusesDamage) {
    ASSERT_TRUE(engine().save("MainClient", sampleSection(1)));
    const std::string data = buildSectionData(sampleSection(1));
    // The record line reports the grid stream's length, taken here from an identical section.
    const size_t streamSize = sampleSection(1).components[0].stream.size();
    auto [out, rc] = runTool("dump " + file.string());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "section\tMainClient\t" + std::to_string(data.size()) +
                       "\nbounds\t1\t20\t640\t480\t0\nsplitter\tSplitter1\tpLeft\t0\t0\t200\t400\n"
                       "page\tpcMain\ttsOrders\nrecord\tdbgProducts\tTDBGridEx\t" +
                       std::to_string(streamSize) + "\n");

    std::string bytes = readAll(file);
    // The lone section's last component is the grid, so the file's final byte is that stream's
    // final byte.
    bytes.back() = 0x16;  // the grid stream now ends in an unknown value type
    writeAll(file, bytes);
    std::tie(out, rc) = runTool("dump " + file.string());
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("dbgProducts"), std::string::npos) << out;
    // Sixty bytes end inside the 112-byte section header.
    writeAll(file, bytes.substr(0, 60));
    std::tie(out, rc) = runTool("dump " + file.string());
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("обрыв"), std::string::npos) << out;
    EXPECT_EQ(runTool("").second, 2);
}

}  // namespace
}  // namespace zentra::formsetup
