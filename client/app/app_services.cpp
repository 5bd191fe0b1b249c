/*
 * Resolves the client's program folder and derives every client path from it, builds the frame of
 * generated HTML pages, reads the client profile from the ini file, formats currency names and
 * file sizes, walks the group tree, and finds and starts the installer of the next program
 * version. resolveFolders produces a ProgramFolders whose paths are then used by
 * HtmlFrame::forFolder and findWaitingInstaller. checkAppUpdate combines nextVersion, the
 * installer search and a launcher supplied by the caller. The group walk reuses one prepared
 * statement for the whole recursion.
 */
#include "app_services.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "database.h"
#include "ini_file.h"
#include "os/install_layout.h"
#include "statement.h"
#include "statements.h"
#include "text/format_settings.h"
#include "version.h"

namespace fs = std::filesystem;

namespace zentra::app {

std::string ProgramFolders::homeDir() const {
    std::string s = home.string();
    // A separator is added so callers can append file names, e.g. "/home/u" gives "/home/u/".
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

fs::path executableFolder() {
    return os::executableFolder();
}

ProgramFolders resolveFolders(const fs::path& homeOption) {
    return resolveFoldersAt(homeOption, executableFolder());
}

ProgramFolders resolveFoldersAt(const fs::path& homeOption, const fs::path& exeFolder) {
    ProgramFolders f;
    const os::InstallLayout layout = os::installLayoutFor(exeFolder);
    f.packaged = layout.installed();
    f.sharedData = layout.share;
    // The folder of an installed program is read-only and shared by every user: the catalogue,
    // settings and logs then live in the user's own data folder.
    const bool readOnlyProgram = layout.installed() || ::access(exeFolder.c_str(), W_OK) != 0;
    const fs::path userFolder = os::userDataFolder();
    // Priority: the explicit option, then a non-empty ZENTRA_HOME (an empty variable is ignored),
    // then the user data folder for a read-only or installed program if that folder is known, else
    // the executable's folder.
    if (!homeOption.empty()) {
        f.home = fs::absolute(homeOption);
        f.source = FolderSource::Option;
    } else if (const char* env = std::getenv("ZENTRA_HOME"); env && *env) {
        f.home = fs::absolute(env);
        f.source = FolderSource::Environment;
    } else if (readOnlyProgram && !userFolder.empty()) {
        f.home = userFolder;
        f.source = FolderSource::UserData;
    } else {
        f.home = exeFolder;
        f.source = FolderSource::ExecutableFolder;
    }
    f.home = f.home.lexically_normal();
    // Normalising leaves a trailing separator as an empty file name; dropping it keeps home
    // without one, e.g. "/opt/z/./" becomes "/opt/z/" and then "/opt/z".
    if (f.home.has_filename() == false && f.home.has_parent_path()) f.home = f.home.parent_path();
    return f;
}

HtmlFrame HtmlFrame::forFolder(const ProgramFolders& folders) {
    // The trailing '/' lets the stylesheet names be appended directly.
    const std::string html = folders.html().string() + "/";
    auto style = [&](const char* css) {
        // The style part closes the title that page() opens, links the stylesheet, declares
        // windows-1251, and opens the body, so page() only adds the title before it and the body
        // and foot after it.
        return std::string("</title>\r\n<link href=\"") + html + css +
               "\" rel=\"stylesheet\" type=\"text/css\">\r\n<meta http-equiv=\"Content-Type\" "
               "content=\"text/html; charset=windows-1251\">\r\n</head>\r\n<body>\r\n";
    };
    return HtmlFrame{style("template.css"), style("updatelist.css")};
}

std::string HtmlFrame::page(std::string_view title, std::string_view body, bool updateList) const {
    return "<html>\r\n<head>\r\n<title>" + std::string(title) +
           (updateList ? styleUpdateList : styleTemplate) + std::string(body) +
           "\r\n</body>\r\n</html>\r\n";
}

ClientProfile ClientProfile::fromIni(const fs::path& ini) {
    const IniFile file(ini);
    ClientProfile p;
    const std::string section = "Профиль клиента";
    p.clientId = file.read(section, "Код клиента");
    const auto& fs = text::FormatSettings::russian();
    if (auto t = text::parseMachineInteger(file.read(section, "Тип скидки"))) {
        // Any type other than 1 or 2 becomes 0; an unreadable value leaves the default 0.
        p.discountType = (*t == 1 || *t == 2) ? static_cast<int>(*t) : 0;
    }
    // Parsed with the Russian settings (decimal comma); a value that fails to parse leaves the
    // discount at 0.
    if (auto d = fs.parseNumber(file.read(section, "Скидка"))) p.discount = *d;
    p.clientGroups = file.read(section, "Группы клиентов");
    return p;
}

std::string currencyName(int index) {
    switch (index) {
        case 0:
            return "у.е.";
        case 1:
            return "р.";
        case 2:
            return "$";
        default:
            return {};
    }
}

namespace {

// FormatFloat("#.##"): at most two decimals, no trailing zeros, no leading zero dropped.
std::string hashPattern(double v) {
    // For example, 1.5 becomes "1,50" and then "1,5", and 2.0 becomes "2,00" and then "2"; the
    // comma check keeps the zeros of an integer such as "100".
    std::string s = text::FormatSettings::russian().formatFixed(v, 2);
    while (!s.empty() && s.back() == '0' && s.find(',') != std::string::npos)
        s.pop_back();
    if (!s.empty() && s.back() == ',') s.pop_back();
    return s;
}

}  // namespace

std::string formatFileSize(uint64_t bytes) {
    constexpr double kKb = 1024.0, kMb = 1024.0 * 1024, kGb = 1024.0 * 1024 * 1024;
    // Bounds are inclusive at the top: exactly 1048576 bytes prints "1024 Кб", and 1536 bytes
    // prints "1,5 Кб".
    if (bytes < 1024) return std::to_string(bytes) + " байт";
    if (bytes <= 1048576) return hashPattern(bytes / kKb) + " Кб";
    if (bytes <= 1073741824ull) return hashPattern(bytes / kMb) + " Мб";
    return hashPattern(bytes / kGb) + " Гб";
}

namespace {

void collect(db::Statement& children, long long id, std::string& out, int depth) {
    if (depth > 1000) return;  // a cycle in damaged data must not recurse forever
    children.setParam("pparent", id);
    children.execute();
    // Child ids are read in full before recursing, because the recursion re-executes the same
    // statement and its result rows.
    std::vector<long long> ids;
    while (children.fetch())
        ids.push_back(children.value(0).toInt());
    for (long long child : ids) {
        // A group that lists itself as its own child is skipped.
        if (child == id) continue;
        out += (out.empty() ? "" : ",") + std::to_string(child);
        collect(children, child, out, depth + 1);
    }
}

}  // namespace

std::string collectSubdirectories(db::Database& db, long long id) {
    // A single statement is prepared once and rebound for every level of the walk.
    db::Statement children(db, catalogue::sql::kChildGroups);
    std::string out;
    collect(children, id, out, 0);
    return out;
}

std::string programVersion() {
    return std::string(kProgramVersion);
}

std::string nextVersion(std::string_view version) {
    const size_t dot = version.find('.');
    const auto major = text::parseMachineInteger(version.substr(0, dot));
    // Without a dot the minor is 0, so "3" gives "3.1"; a part that does not parse returns the
    // version unchanged.
    const auto minor = dot == std::string_view::npos
                           ? std::optional<long long>(0)
                           : text::parseMachineInteger(version.substr(dot + 1));
    if (!major || !minor) return std::string(version);
    // For example, "3.99" gives "4.0" and "3.7" gives "3.8".
    if (*minor == 99) return std::to_string(*major + 1) + ".0";
    return std::to_string(*major) + "." + std::to_string(*minor + 1);
}

namespace {

// "zt-upd-*.exe", case as Windows would match it.
bool isInstallerName(const std::string& name) {
    std::string low = name;
    for (auto& c : low)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The length of at least 11 is the 7-character prefix plus ".exe", so the prefix and suffix
    // cannot overlap.
    return low.size() >= 11 && low.rfind("zt-upd-", 0) == 0 &&
           low.compare(low.size() - 4, 4, ".exe") == 0;
}

// The version must stand on its own: "3.7" is in "zt-upd-3.7.exe" but not in "zt-upd-3.70.exe".
bool containsVersion(const std::string& name, const std::string& version) {
    // Matching resumes one character after each hit, e.g. in "zt-upd-13.70-3.7.exe" the "3.7"
    // inside "13.70" is rejected and the later one is accepted.
    for (size_t at = name.find(version); at != std::string::npos; at = name.find(version, at + 1)) {
        const bool digitBefore = at > 0 && std::isdigit(static_cast<unsigned char>(name[at - 1]));
        const size_t end = at + version.size();
        const bool digitAfter =
            end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]));
        if (!digitBefore && !digitAfter) return true;
    }
    return false;
}

}  // namespace

std::optional<fs::path> findWaitingInstaller(const ProgramFolders& folders,
                                             std::string_view version) {
    std::error_code ec;
    std::vector<std::string> names;
    // Any error ends the listing, so a missing AppUpdates folder simply yields no installer.
    for (fs::directory_iterator it(folders.appUpdates(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Names starting with '.' and directories are skipped.
        if (name.empty() || name[0] == '.' || it->is_directory(ec)) continue;
        if (isInstallerName(name)) names.push_back(name);
    }
    // Directory order is arbitrary; the choice must not be.
    std::sort(names.begin(), names.end());
    // The search is for the version after the running one, not for the running one itself.
    const std::string next = nextVersion(version);
    for (const auto& name : names)
        if (containsVersion(name, next)) return folders.appUpdates() / name;
    return std::nullopt;
}

std::string packagedUpdateText(const fs::path& installer) {
    return "Получено обновление программы: \"" + installer.string() +
           "\".\rПрограмма установлена из пакета, поэтому файл обновления не запускается: "
           "новые версии программы устанавливаются менеджером пакетов.";
}

bool checkAppUpdate(const ProgramFolders& folders, std::string_view version,
                    const fs::path& programFile, const InstallerLauncher& launch) {
    const auto installer = findWaitingInstaller(folders, version);
    if (!installer) return false;
    // The installer receives the program file and the program folder with its trailing '/'; the
    // launcher's result is returned.
    return launch(*installer, {programFile.string(), folders.homeDir()});
}

}  // namespace zentra::app
