// A program folder with a fresh empty catalogue, and packages made at test time.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_services.h"
#include "database.h"
#include "installer.h"
#include "package_writer.h"
#include "statement.h"
#include "support/test_support.h"

namespace zentra::updates::testing {

// The required head of "update.xml" (UTF-8) with the given price-list flag and body.
inline std::string updateXml(const std::string& body, const std::string& modifyPrice = "да",
                             const std::string& type = "1", const std::string& extraHead = {}) {
    // The tests expect the CreateDate 05.12.2026 as setting 0 after an install. extraHead goes
    // after ModifyPrice and before the body, e.g. an AppUpdateFile element.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data><CreateDate>05.12.2026</CreateDate>"
           "<UpdateVer>3</UpdateVer><UpdateGUID>G</UpdateGUID><UpdateName>Тест</UpdateName>"
           "<UpdateType>" +
           type + "</UpdateType><ModifyPrice>" + modifyPrice + "</ModifyPrice>" + extraHead + body +
           "</Data>";
}

inline std::string product(const std::string& code, const std::string& name,
                           const std::string& price, const std::string& extra = {}) {
    // One product element; `extra` holds child elements such as Attributes or CreateDate.
    return "<P><Code>" + code + "</Code><Name>" + name + "</Name><Price>" + price + "</Price>" +
           extra + "</P>";
}

inline std::string group(const std::string& name, int order = 0, const std::string& extra = {}) {
    // Opens a group; the products and groups that follow belong to it until a kClose.
    return "<G IsDir=\"yes\"><Name>" + name + "</Name><BegDate>01.01.2026</BegDate><Order>" +
           std::to_string(order) + "</Order>" + extra + "</G>";
}

// Closes one group level and returns to its parent.
inline const char* kClose = "<G IsDir=\"yes\" RetDirLevel=\"1\"/>";

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class RecordingView : public InstallerView {
  public:
    // Each call is kept in order, so tests can read the first, the last or the second-to-last
    // result line.
    std::vector<std::string> results, headers, errors;
    void resultLine(const std::string& l) override { results.push_back(l); }
    void header(const std::string& t) override { headers.push_back(t); }
    void error(const std::string& t) override { errors.push_back(t); }
};

class InstallFixture {
  public:
    zentra::testing::TempDir dir;
    app::ProgramFolders folders{dir.path() / "home"};
    db::Database database;
    RecordingView view;

    InstallFixture() {
        // create_directories also makes the parent folders; the template catalogue is then copied
        // to home/Zentra.fdb and opened.
        std::filesystem::create_directories(folders.appUpdates());
        zentra::testing::copyTemplateDatabase("empty", dir, "home/Zentra.fdb");
        db::ConnectParams p;
        p.database = folders.database().string();
        database.open(p);
    }

    // Writes a package of `files` and installs it; the installer is kept for inspection.
    bool install(const std::vector<PackageFile>& files, bool utf8Names = false, int kind = 1) {
        // Every call rewrites the same pkg.zip and makes a new installer, so counters, log and
        // lastError describe only the latest install.
        const auto path = dir.path() / "pkg.zip";
        writePackage(files, path, utf8Names, true);
        installer = std::make_unique<PackageInstaller>(database, folders, view);
        installer->packagePath = path.string();
        // The limits are copied at each install, so a test sets f.limits before calling install.
        installer->limits = limits;
        return installer->install(kind, false);
    }
    bool installXml(const std::string& xml) { return install({{"update.xml", xml, true}}); }

    // Returns the first column of the first row as text, so tests compare numbers and dates as
    // strings.
    std::string scalar(const std::string& sql) {
        db::Statement st(database, sql);
        return st.executeScalar().toText();
    }
    bool logHas(const std::string& line) const {
        // An exact whole-line match in the latest installer's log; install must have run first.
        for (const auto& l : installer->log())
            if (l == line) return true;
        return false;
    }

    PackageLimits limits;
    std::unique_ptr<PackageInstaller> installer;
};

}  // namespace zentra::updates::testing
