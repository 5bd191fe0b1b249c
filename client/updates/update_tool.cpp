// zentra-update install PKG.zip [--home DIR] [--kind N] [--delete] [--max-member-mb N]
// Installs an update package without a window: log and result lines go to standard output as
// they happen; exit 0 installed, 1 failed (the reason also on standard error), 2 usage.
// Holds the program folder's single-instance lock while it works, as Zentra does.
#include <unistd.h>

#include <iostream>
#include <string>

#include "app_services.h"
#include "database.h"
#include "installer.h"
#include "os/single_instance.h"
#include "text/format_settings.h"

using namespace zentra;

namespace {

int usage() {
    std::cerr << "usage: zentra-update install PKG.zip [--home DIR] [--kind N] [--delete] "
                 "[--max-member-mb N]\n";
    return 2;
}

class ConsoleView : public updates::InstallerView {
  public:
    void logLine(const std::string& line) override { std::cout << line << "\n"; }
    void resultLine(const std::string& line) override { std::cout << line << "\n" << std::flush; }
    void error(const std::string& text) override { std::cerr << "zentra-update: " << text << "\n"; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "install") return usage();
    std::string package = argv[2];
    std::filesystem::path home;
    int kind = 1;
    bool deleteAfter = false;
    updates::PackageLimits limits;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--home" && i + 1 < argc) {
            home = argv[++i];
        } else if (a == "--kind" && i + 1 < argc) {
            const auto v = text::parseMachineInteger(argv[++i]);
            if (!v) return usage();
            kind = static_cast<int>(*v);
        } else if (a == "--delete") {
            deleteAfter = true;
        } else if (a == "--max-member-mb" && i + 1 < argc) {
            const auto v = text::parseMachineInteger(argv[++i]);
            if (!v || *v < 1 || *v > 4096) return usage();
            limits.maxMemberBytes = static_cast<uint64_t>(*v) << 20;
        } else {
            return usage();
        }
    }
    const app::ProgramFolders folders = app::resolveFolders(home);
    os::SingleInstanceLock lock;
    std::string lockError;
    switch (lock.acquire(folders.home / "ZentraCat.lock", &lockError)) {
        case os::LockResult::Acquired:
            break;
        case os::LockResult::HeldElsewhere:
            std::cerr << "zentra-update: программа уже запущена в папке " << folders.home.string()
                      << "\n";
            return 1;
        case os::LockResult::Failed:
            std::cerr << "zentra-update: не удалось создать файл блокировки в папке "
                      << folders.home.string() << ": " << lockError << "\n";
            return 1;
    }
    try {
        db::Database database;
        db::ConnectParams params;
        params.database = folders.database().string();
        database.open(params);
        ConsoleView view;
        updates::PackageInstaller installer(database, folders, view);
        installer.packagePath = std::filesystem::absolute(package).string();
        installer.limits = limits;
        const bool ok = installer.install(kind, deleteAfter);
        std::cout.flush();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "zentra-update: " << e.what() << "\n";
        return 1;
    }
}
