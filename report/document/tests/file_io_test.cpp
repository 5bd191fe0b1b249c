// Saving through a temporary file: what the replaced file keeps (mode, a symbolic link), and
// that a failed save, also one past the file size limit, leaves the old file and no temporary.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/file_io.h"

namespace fs = std::filesystem;
using namespace zentra::report;

namespace {

struct Folder {
    fs::path dir;
    Folder() {
        dir = fs::temp_directory_path() / ("kelvo-save-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() { fs::remove_all(dir); }
    // Names in the folder, so a left-behind temporary file shows.
    std::vector<std::string> Names() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir))
            v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};

std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

mode_t Mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(WriteFileAtomic, ReplacedFileKeepsItsModeAndNewFilesFollowTheUmask) {
    Folder f;
    const mode_t umaskWas = ::umask(022);
    struct Case {
        mode_t before;  // 0: no file yet
        mode_t after;
    } cases[] = {{0600, 0600}, {0640, 0640}, {0444, 0444}, {0755, 0755}, {0, 0644}};
    for (const Case& c : cases) {
        const fs::path p = f.dir / "doc.sf";
        fs::remove(p);
        if (c.before) {
            std::ofstream(p) << "old";
            ASSERT_EQ(::chmod(p.c_str(), c.before), 0);
        }
        WriteFileAtomic(p, "new content");
        EXPECT_EQ(Read(p), "new content");
        EXPECT_EQ(Mode(p), c.after) << std::oct << c.before;
        EXPECT_EQ(f.Names(), std::vector<std::string>{"doc.sf"});
    }
    ::umask(umaskWas);
}

TEST(WriteFileAtomic, SymbolicLinksStayAndTheirTargetsGetTheContent) {
    Folder f;
    fs::create_directories(f.dir / "real");
    std::ofstream(f.dir / "real" / "report.rpt") << "old";
    ASSERT_EQ(::chmod((f.dir / "real" / "report.rpt").c_str(), 0600), 0);
    // a relative link to a relative link
    fs::create_symlink("real/report.rpt", f.dir / "link1.rpt");
    fs::create_symlink("link1.rpt", f.dir / "link2.rpt");
    // a link whose target does not exist yet
    fs::create_symlink(f.dir / "real" / "fresh.rpt", f.dir / "dangling.rpt");

    WriteFileAtomic(f.dir / "link2.rpt", "через ссылку");
    EXPECT_TRUE(fs::is_symlink(f.dir / "link2.rpt"));
    EXPECT_TRUE(fs::is_symlink(f.dir / "link1.rpt"));
    EXPECT_EQ(Read(f.dir / "real" / "report.rpt"), "через ссылку");
    EXPECT_EQ(Mode(f.dir / "real" / "report.rpt"), 0600u);

    WriteFileAtomic(f.dir / "dangling.rpt", "new");
    EXPECT_TRUE(fs::is_symlink(f.dir / "dangling.rpt"));
    EXPECT_EQ(Read(f.dir / "real" / "fresh.rpt"), "new");
    EXPECT_EQ(f.Names(),
              (std::vector<std::string>{"dangling.rpt", "link1.rpt", "link2.rpt", "real"}));

    // a loop of links is an error, not a hang
    fs::create_symlink("loop-b", f.dir / "loop-a");
    fs::create_symlink("loop-a", f.dir / "loop-b");
    EXPECT_THROW(WriteFileAtomic(f.dir / "loop-a", "x"), std::runtime_error);
}

// A save past the file size limit: run in a child, because before the fix SIGXFSZ ended the
// whole process. The child answers 0 when the save failed with a clear text, the old file is
// intact and no temporary file is left.
TEST(WriteFileAtomic, WritePastTheFileSizeLimitFailsCleanly) {
    Folder f;
    const fs::path p = f.dir / "big.sf";
    std::ofstream(p) << "old";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit lim{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        int rc = 1;
        try {
            WriteFileAtomic(p, std::string(100000, 'x'));
            rc = 2;
        } catch (const std::runtime_error& e) {
            const std::string m = e.what();
            if (m.find("Ошибка записи файла") != std::string::npos &&
                m.find("больше допустимого размера") != std::string::npos && Read(p) == "old" &&
                f.Names() == std::vector<std::string>{"big.sf"})
                rc = 0;
            else
                std::fprintf(stderr, "message: %s\n", m.c_str());
        }
        std::_Exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(p), "old");
    EXPECT_EQ(f.Names(), std::vector<std::string>{"big.sf"});
}

TEST(WriteFileAtomic, MissingFolderIsAClearError) {
    Folder f;
    try {
        WriteFileAtomic(f.dir / "no" / "such.sf", "x");
        ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Не удалось создать файл"), std::string::npos)
            << e.what();
    }
}

}  // namespace
