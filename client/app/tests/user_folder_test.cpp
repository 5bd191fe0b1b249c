// The program folder of an installed program: chosen from the install layout around the
// executable, made from the package's data on the first start, never overwriting what a user
// already has; and a waiting program installer that an installed program only points out.
#include "user_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app_services.h"
#include "os/install_layout.h"
#include "support/test_support.h"

using namespace zentra::app;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A package unpacked into a temporary root (usr/bin, usr/lib/zentra, usr/share/zentra with an
// empty and a demo program folder) and a user whose HOME is another temporary folder.
class InstalledCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* d : {"usr/bin", "usr/lib/zentra"})
            fs::create_directories(root.path() / d);
        put(share() / "empty/Zentra.fdb", "empty catalogue");
        put(share() / "empty/Html/template.css", "css");
        put(share() / "demo/Zentra.fdb", "demo catalogue");
        put(share() / "demo/Html/group-1.png", "png");
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("ZENTRA_HOME");
    }
    void TearDown() override {
        unsetenv("ZENTRA_HOME");
        unsetenv("XDG_DATA_HOME");
    }
    fs::path share() const { return root.path() / "usr/share/zentra"; }
    fs::path bin() const { return root.path() / "usr/bin"; }
    zentra::testing::TempDir root, home;
};

TEST_F(InstalledCopy, FolderChoice) {
    const fs::path user = home.path() / ".local/share/zentra";
    ProgramFolders f = resolveFoldersAt({}, bin());
    EXPECT_EQ(f.home, user);
    EXPECT_EQ(f.source, FolderSource::UserData);
    EXPECT_TRUE(f.packaged);
    EXPECT_EQ(f.sharedData, share());

    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    EXPECT_EQ(resolveFoldersAt({}, bin()).home, home.path() / "data/zentra");
    // A relative XDG_DATA_HOME is not a base directory (the XDG rules): HOME decides.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(resolveFoldersAt({}, bin()).home, user);

    // --home and ZENTRA_HOME keep naming the folder, installed or not.
    setenv("ZENTRA_HOME", (home.path() / "env").c_str(), 1);
    f = resolveFoldersAt({}, bin());
    EXPECT_EQ(f.home, home.path() / "env");
    EXPECT_EQ(f.source, FolderSource::Environment);
    EXPECT_TRUE(f.packaged);
    f = resolveFoldersAt(home.path() / "opt", bin());
    EXPECT_EQ(f.home, home.path() / "opt");
    EXPECT_EQ(f.source, FolderSource::Option);
    unsetenv("ZENTRA_HOME");

    // A build tree or portable folder is its own program folder, as before.
    const fs::path portable = root.path() / "portable";
    fs::create_directories(portable);
    f = resolveFoldersAt({}, portable);
    EXPECT_EQ(f.home, portable);
    EXPECT_EQ(f.source, FolderSource::ExecutableFolder);
    EXPECT_FALSE(f.packaged);
    EXPECT_TRUE(f.sharedData.empty());
    // "bin" alone is no install layout: lib/zentra and share/zentra must be beside it.
    fs::create_directories(root.path() / "other/bin");
    EXPECT_FALSE(zentra::os::installLayoutFor(root.path() / "other/bin").installed());
}

TEST_F(InstalledCopy, FirstStartMakesTheFolderOnceAndKeepsTheUsersData) {
    const ProgramFolders f = resolveFoldersAt({}, bin());
    UserFolderResult r = prepareUserFolder(f, false);
    ASSERT_EQ(r.state, UserFolderState::Created) << r.message;
    EXPECT_NE(r.message.find(f.home.string()), std::string::npos) << "says where it is";
    EXPECT_EQ(slurp(f.database()), "empty catalogue");
    EXPECT_EQ(slurp(f.html() / "template.css"), "css");
    for (const fs::path& p : {f.appUpdates(), f.orders(), f.clientQuery(), f.productImages(),
                              f.productTexts(), f.newsImages(), f.banners()})
        EXPECT_TRUE(fs::is_directory(p)) << p;
    // The copies are the user's to write, whatever the package's modes were.
    EXPECT_NE(fs::status(f.database()).permissions() & fs::perms::owner_write, fs::perms::none);

    // The user's catalogue and settings survive a newer package's data and a --demo start.
    put(f.database(), "user's catalogue");
    put(f.ini(), "[Прокси-сервер]\nHost=proxy\n");
    put(share() / "empty/Zentra.fdb", "newer empty catalogue, structure 2.0");
    put(share() / "empty/Html/template.css", "newer css");
    for (bool demo : {false, true}) {
        r = prepareUserFolder(f, demo);
        EXPECT_EQ(r.state, UserFolderState::Existing);
    }
    EXPECT_EQ(slurp(f.database()), "user's catalogue");
    EXPECT_EQ(slurp(f.ini()), "[Прокси-сервер]\nHost=proxy\n");
    EXPECT_EQ(slurp(f.html() / "template.css"), "css");
}

TEST_F(InstalledCopy, DemoFolderAndMissingData) {
    setenv("XDG_DATA_HOME", (home.path() / "demo-user").c_str(), 1);
    const ProgramFolders f = resolveFoldersAt({}, bin());
    // A folder with some files but no catalogue (an earlier copy was cut short) is completed
    // without replacing what is there.
    put(f.ini(), "kept");
    const UserFolderResult r = prepareUserFolder(f, true);
    ASSERT_EQ(r.state, UserFolderState::Created) << r.message;
    EXPECT_EQ(slurp(f.database()), "demo catalogue");
    EXPECT_TRUE(fs::exists(f.html() / "group-1.png"));
    EXPECT_EQ(slurp(f.ini()), "kept");
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(f.home, ec))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();

    // Without the package's data nothing is made, and the text names the folder.
    fs::remove_all(share() / "empty");
    setenv("XDG_DATA_HOME", (home.path() / "third").c_str(), 1);
    const ProgramFolders g = resolveFoldersAt({}, bin());
    const UserFolderResult none = prepareUserFolder(g, false);
    EXPECT_EQ(none.state, UserFolderState::NoTemplate);
    EXPECT_NE(none.message.find(g.home.string()), std::string::npos);
    EXPECT_FALSE(fs::exists(g.database()));
}

// An installed program never starts "zt-upd-*.exe": the start-up finds it and says where it is.
TEST_F(InstalledCopy, WaitingInstallerIsOnlyPointedOut) {
    ProgramFolders f = resolveFoldersAt({}, bin());
    fs::create_directories(f.appUpdates());
    EXPECT_FALSE(findWaitingInstaller(f, "1.0"));
    put(f.appUpdates() / "zt-upd-1.2.exe", "MZ");
    EXPECT_FALSE(findWaitingInstaller(f, "1.0")) << "not the next version";
    put(f.appUpdates() / "zt-upd-1.1.exe", "MZ");
    const auto found = findWaitingInstaller(f, "1.0");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, f.appUpdates() / "zt-upd-1.1.exe");
    const std::string text = packagedUpdateText(*found);
    EXPECT_NE(text.find(found->string()), std::string::npos);
    EXPECT_NE(text.find("менеджером пакетов"), std::string::npos);
}

}  // namespace
