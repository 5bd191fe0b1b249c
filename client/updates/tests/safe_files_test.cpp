/*
 * Checks the path guards used for names taken from update packages. safeRelativeName either
 * refuses a name or returns it with backslashes turned into slashes, and it allows folder parts
 * only when asked; lastNamePart keeps what follows the last slash or backslash. writeFileInside
 * writes under a base folder, refusing a symlinked folder on the way and names above the base, and
 * replacing a symlinked file rather than writing through it.
 */
#include "safe_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "install_fixture.h"
#include "support/test_support.h"

using namespace zentra::updates;
namespace fs = std::filesystem;

// With folders off, any separator refuses the name, so NewsImages/n1.jpg is refused. With folders
// on, the backslash form becomes NewsImages/n1.jpg. Absolute, UNC and drive names, .. parts, names
// starting with a dot, empty parts, a tab, an empty name and a trailing slash are refused.
TEST(SafeFiles, NamesFromPackages) {
    struct Case {
        const char* name;
        bool folders;
        const char* result;  // null: refused
    } cases[] = {
        {"a.jpg", false, "a.jpg"},
        {"Дрель №1.jpg", false, "Дрель №1.jpg"},
        {"NewsImages\\n1.jpg", true, "NewsImages/n1.jpg"},
        {"NewsImages/n1.jpg", false, nullptr},
        {"../x", true, nullptr},
        {"a/../../x", true, nullptr},
        {"..", true, nullptr},
        {"/etc/passwd", true, nullptr},
        {"\\\\server\\share", true, nullptr},
        {"c:\\x.txt", true, nullptr},
        {"c:x.txt", false, nullptr},
        {".hidden", false, nullptr},
        {"a/.b", true, nullptr},
        {"a//b", true, nullptr},
        {"tab\tname", false, nullptr},
        {"", false, nullptr},
        {"dir/", true, nullptr},
    };
    for (const auto& c : cases) {
        const auto r = safeRelativeName(c.name, c.folders);
        if (c.result) {
            // value_or turns a refusal into readable text, so the failure message shows it instead
            // of an empty optional.
            EXPECT_EQ(r.value_or("<refused>"), c.result) << c.name;
        } else {
            EXPECT_FALSE(r.has_value()) << c.name;
        }
    }
    // Both separators count, so the drive and the mixed folders are dropped.
    EXPECT_EQ(lastNamePart("c:\\dir/sub\\file.txt"), "file.txt");
}

TEST(SafeFiles, WritesStayInsideAndReplaceLinks) {
    zentra::testing::TempDir dir;
    const fs::path base = dir.path() / "Html";
    fs::create_directories(base);
    writeFileInside(base, "NewsImages/a.png", "png");
    EXPECT_EQ(zentra::updates::testing::readFile(base / "NewsImages" / "a.png"), "png");
    struct stat st;
    ASSERT_EQ(stat((base / "NewsImages" / "a.png").c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits and keeps only the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // A linked folder on the way is refused; a linked file is replaced, its target kept.
    fs::create_directories(dir.path() / "elsewhere");
    fs::create_directory_symlink(dir.path() / "elsewhere", base / "linked");
    // The write through the linked folder throws, and nothing reaches the folder the link points
    // to.
    EXPECT_THROW(writeFileInside(base, "linked/x.png", "x"), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere" / "x.png"));
    { std::ofstream(dir.path() / "target") << "keep"; }
    fs::create_symlink(dir.path() / "target", base / "f.png");
    // The link at f.png is replaced by a regular file holding new, while the target keeps its old
    // content.
    writeFileInside(base, "f.png", "new");
    EXPECT_EQ(zentra::updates::testing::readFile(dir.path() / "target"), "keep");
    EXPECT_EQ(zentra::updates::testing::readFile(base / "f.png"), "new");
    // A name leading above the base is refused at write time too.
    EXPECT_THROW(writeFileInside(base, "../up.png", "x"), std::runtime_error);
}
