#include "user_folder.h"

#include <unistd.h>

#include <cassert>
#include <vector>

#include "app_services.h"

namespace fs = std::filesystem;

namespace zentra::app {

namespace {

// Copies one file through a temporary name beside the target; never replaces an existing one.
void copyNew(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return;
    const fs::path tmp = to.string() + ".tmp" + std::to_string(::getpid());
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing);
    // The package's files are read-only for the user; the copies are the user's to change.
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    fs::rename(tmp, to);
}

// Every file below `from`, recreated below `to` (regular files and folders only: a link in
// the package's data is not followed out of it).
void copyTree(const fs::path& from, const fs::path& to, const fs::path& skip,
              std::vector<fs::path>& deferred) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        const auto status = entry.symlink_status();
        if (fs::is_directory(status)) {
            copyTree(entry.path(), target, {}, deferred);  // only the top catalogue waits
        } else if (fs::is_regular_file(status)) {
            if (entry.path().filename() == skip)
                deferred.push_back(entry.path());
            else
                copyNew(entry.path(), target);
        }
    }
}

}  // namespace

UserFolderResult prepareUserFolder(const ProgramFolders& folders, bool demo) {
    std::error_code ec;
    if (fs::exists(folders.database(), ec)) return {};
    const fs::path source = folders.sharedData / (demo ? "demo" : "empty");
    if (folders.sharedData.empty() || !fs::is_regular_file(source / "Zentra.fdb", ec)) {
        return {UserFolderState::NoTemplate,
                "В папке программы \"" + folders.home.string() +
                    "\" нет каталога \"Zentra.fdb\", и взять его негде: данные пакета не найдены."};
    }
    try {
        std::vector<fs::path> catalogue;
        copyTree(source, folders.home, "Zentra.fdb", catalogue);
        // The folders the client and the update installer write into.
        for (const fs::path& p :
             {folders.productImages(), folders.productTexts(), folders.html(), folders.newsImages(),
              folders.banners(), folders.orders(), folders.clientQuery(), folders.appUpdates()})
            fs::create_directories(p);
        assert(catalogue.size() == 1);
        copyNew(catalogue.front(), folders.database());
    } catch (const std::exception& e) {
        return {UserFolderState::Failed, "Не удалось создать папку программы \"" +
                                             folders.home.string() + "\": " + e.what()};
    }
    return {UserFolderState::Created,
            std::string(demo ? "Создана папка программы с демонстрационным каталогом: \""
                             : "Создана папка программы: \"") +
                folders.home.string() +
                "\".\rВ ней хранятся каталог, настройки, журналы и полученные обновления."};
}

}  // namespace zentra::app
