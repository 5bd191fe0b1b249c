// zentra-update: update packages without a window.
//   install PKG.zip [--kind N] [--delete] [--max-member-mb N]   installs a local package
//   check [--timeout S] [--dialup-script FILE] [--dial-wait-ms N]
//         the connection page's Next: the HTTP package, or the FTP list into offers and the
//         list page "updatelist.htm", or the single package of the FTP folder
//   select FID=0|1 ...                                          the list page's check boxes
//   fetch [--timeout S] [--dialup-script FILE] [--dial-wait-ms N]
//         the list page's Next: downloads, installs and records the checked updates
//   history                                                     writes the history page and
//                                                               prints the installed updates
// Every command takes --home DIR. Log and result lines go to standard output as they happen;
// exit 0 when the step succeeded, 1 otherwise (the reason also on standard error), 2 usage.
// SIGINT and SIGTERM cancel a transfer like the wizard's cancel button: the partial file is
// removed and nothing is installed or recorded. Holds the program folder's single-instance lock
// while it works, as Zentra does.
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "app_services.h"
#include "database.h"
#include "engine_signals.h"
#include "installer.h"
#include "os/single_instance.h"
#include "retrieval.h"
#include "text/format_settings.h"

using namespace zentra;

namespace {

// Shared cancel flag. The engine signal handler sets it, the QueuedTimer and wizard.cancel read
// it, and retrieve checks it at the end to report the cancellation and return 1.
std::atomic<bool> cancelRequested{false};

// Returns 2, which main passes on as the usage exit code.
int usage() {
    std::cerr << "usage: zentra-update install PKG.zip [--home DIR] [--kind N] [--delete] "
                 "[--max-member-mb N]\n"
                 "       zentra-update check|fetch [--home DIR] [--timeout S] "
                 "[--dialup-script FILE] [--dial-wait-ms N]\n"
                 "       zentra-update select [--home DIR] FID=0|1 ...\n"
                 "       zentra-update history [--home DIR]\n";
    return 2;
}

// Streams each line as it arrives, flushing after every one. Errors go to standard output, in
// order with the log, and also to standard error with the program prefix. The other view callbacks
// are inherited from RetrievalView as they stand.
class ConsoleView : public updates::RetrievalView {
  public:
    void logLine(const std::string& line) override { std::cout << line << "\n" << std::flush; }
    void resultLine(const std::string& line) override { std::cout << line << "\n" << std::flush; }
    void header(const std::string& text) override { std::cout << text << "\n" << std::flush; }
    void error(const std::string& text) override {
        std::cout << text << "\n" << std::flush;
        std::cerr << "zentra-update: " << text << "\n";
    }
};

// Defaults: kind 1, and the file kept. A timeout of 0 and a dialWaitMs of -1 mean the wizard keeps
// its own values. marks holds (fid, checked) pairs in command-line order.
struct Options {
    std::string command;
    std::filesystem::path home;
    std::string package;
    int kind = 1;
    bool deleteAfter = false;
    updates::PackageLimits limits;
    long timeout = 0;
    std::filesystem::path dialupScript;
    int dialWaitMs = -1;
    std::vector<std::pair<long long, bool>> marks;
};

// Both bounds are inclusive, and out is left untouched when the text is refused.
bool parseInt(const char* text, long long low, long long high, long long& out) {
    const auto v = text::parseMachineInteger(text);
    if (!v || *v < low || *v > high) return false;
    out = *v;
    return true;
}

// Reads the command line; false on a usage error.
bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.command = argv[1];
    int i = 2;
    // install takes the package as its first positional argument, so options start at index 3; the
    // other commands start options at index 2.
    if (o.command == "install") {
        if (argc < 3) return false;
        o.package = argv[2];
        i = 3;
    } else if (o.command != "check" && o.command != "fetch" && o.command != "select" &&
               o.command != "history") {
        return false;
    }
    // Only check and fetch accept the transfer options. select and history accept --home, and
    // select also accepts FID=mark pairs; anything else is a usage error.
    const bool transfers = o.command == "check" || o.command == "fetch";
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        long long v = 0;
        // An option that needs a value but is last on the line does not match here and falls into
        // the final else, which is a usage error.
        const bool hasValue = i + 1 < argc;
        if (a == "--home" && hasValue) {
            o.home = argv[++i];
        } else if (o.command == "install" && a == "--kind" && hasValue) {
            if (!parseInt(argv[++i], 1, 4, v)) return false;
            o.kind = static_cast<int>(v);
        } else if (o.command == "install" && a == "--delete") {
            o.deleteAfter = true;
        } else if (o.command == "install" && a == "--max-member-mb" && hasValue) {
            if (!parseInt(argv[++i], 1, 4096, v)) return false;
            // Megabytes become bytes by shifting left 20, so 64 gives 67108864. The range 1..4096
            // keeps the product within 2^32.
            o.limits.maxMemberBytes = static_cast<uint64_t>(v) << 20;
        } else if (transfers && a == "--timeout" && hasValue) {
            if (!parseInt(argv[++i], 1, 3600, v)) return false;
            o.timeout = static_cast<long>(v);
        } else if (transfers && a == "--dialup-script" && hasValue) {
            o.dialupScript = argv[++i];
        } else if (transfers && a == "--dial-wait-ms" && hasValue) {
            if (!parseInt(argv[++i], 0, 600000, v)) return false;
            o.dialWaitMs = static_cast<int>(v);
        } else if (o.command == "select" && a.find('=') != std::string::npos) {
            const auto eq = a.find('=');
            const std::string mark = a.substr(eq + 1);
            if (!parseInt(a.substr(0, eq).c_str(), 1, INT32_MAX, v) || (mark != "0" && mark != "1"))
                return false;
            o.marks.emplace_back(v, mark == "1");
        } else {
            return false;
        }
    }
    // select with no marks is a usage error; the other commands need none.
    return o.command != "select" || !o.marks.empty();
}

int install(db::Database& database, const app::ProgramFolders& folders, const Options& o) {
    ConsoleView view;
    updates::PackageInstaller installer(database, folders, view);
    // The package path is made absolute from the current directory before it is handed to the
    // installer.
    installer.packagePath = std::filesystem::absolute(o.package).string();
    installer.limits = o.limits;
    return installer.install(o.kind, o.deleteAfter) ? 0 : 1;
}

// Serves check, fetch and select. All three share one console view, the dial-up manager built from
// the script option, and a timer tied to the cancel flag.
int retrieve(db::Database& database, const app::ProgramFolders& folders, const Options& o) {
    ConsoleView view;
    auto dialup = updates::makeDialup(o.dialupScript);
    updates::QueuedTimer timer(&cancelRequested);
    // Each package gets a fresh installer that writes to the same view. The list of unpacked files
    // is copied back even when installation fails.
    auto installFn = [&](const std::filesystem::path& package, int kind, bool deleteAfter,
                         std::vector<std::string>& unpacked) {
        updates::PackageInstaller installer(database, folders, view);
        installer.packagePath = package.string();
        const bool ok = installer.install(kind, deleteAfter);
        unpacked = installer.unpackedFiles();
        return ok;
    };
    updates::UpdateRetrieval wizard(database, folders, view, *dialup, timer, installFn);
    wizard.cancel = &cancelRequested;
    // One value is used for both timeout fields.
    if (o.timeout > 0) wizard.timeouts = {o.timeout, o.timeout};
    // The dial wait also sets the pause after connecting.
    if (o.dialWaitMs >= 0) {
        wizard.dialWaitMs = o.dialWaitMs;
        wizard.connectedPauseMs = o.dialWaitMs;
    }
    // select does not open the connection page; it works on the offers the wizard already has.
    // Each fid is checked against them before it is set, so an unknown fid returns 1, but marks
    // earlier on the line have already been applied.
    if (o.command == "select") {
        const auto offers = wizard.offers();
        for (const auto& [fid, checked] : o.marks) {
            bool known = false;
            for (const auto& offer : offers)
                known = known || offer.fid == fid;
            if (!known) {
                std::cerr << "zentra-update: нет предложенного обновления с номером " << fid
                          << "\n";
                return 1;
            }
            wizard.setChecked(fid, checked);
        }
        // The offers are read again after the changes and printed as fid, 0 or 1, and name
        // separated by tabs, followed by the checked count.
        for (const auto& offer : wizard.offers())
            std::cout << offer.fid << "\t" << (offer.checked ? 1 : 0) << "\t" << offer.name << "\n";
        std::cout << "Отмечено: " << wizard.checkedCount() << "\n";
        return 0;
    }
    wizard.openConnectionPage();
    if (o.command == "check") {
        // check runs the timer after next(), so that the work the step put on it is carried out
        // before the results are read.
        wizard.next();
        timer.run();
        // The offers and the list page path are printed only when the step ended on the list page.
        // When a single package was installed instead, only the log lines appear.
        if (wizard.page() == updates::kPageList) {
            for (const auto& offer : wizard.offers())
                std::cout << offer.fid << "\t" << (offer.checked ? 1 : 0) << "\t" << offer.name
                          << "\n";
            std::cout << wizard.listPagePath().string() << "\n";
        }
    } else {
        wizard.fetchChecked();
    }
    std::cout.flush();
    if (cancelRequested) std::cerr << "zentra-update: прервано\n";
    // Exit 0 requires both a successful wizard step and no cancellation.
    return wizard.succeeded() && !cancelRequested ? 0 : 1;
}

// The history page is written first, then every installed update is printed tab-separated,
// followed by the page's path. Errors surface only as exceptions caught in main.
int history(db::Database& database, const app::ProgramFolders& folders) {
    updates::writeHistoryPage(database, folders);
    for (const auto& u : updates::installedUpdates(database))
        std::cout << u.fid << "\t" << u.number << "\t" << u.kind << "\t" << u.name << "\t"
                  << u.setupDate << "\t" << u.file << "\n";
    std::cout << (folders.html() / "updatelist.htm").string() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // This is the first call, made before the arguments are parsed and before the handler below is
    // registered.
    db::blockTerminationSignals();
    Options o;
    if (!parse(argc, argv, o)) return usage();
    // The handler only sets the flag; transfers notice it through the timer and wizard.cancel.
    db::onEngineSignal([] { cancelRequested.store(true); });
    const app::ProgramFolders folders = app::resolveFolders(o.home);
    os::SingleInstanceLock lock;
    std::string lockError;
    // The lock file lives in the home folder, and the lock object lasts until main returns.
    // Another running instance and a failure to create the file each end with 1, the second also
    // printing the reason.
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
    // The database is declared inside the try block, so it is destroyed before the lock is
    // released. Any exception from opening it or from a command is printed and gives exit 1.
    try {
        db::Database database;
        db::ConnectParams params;
        params.database = folders.database().string();
        database.open(params);
        int rc;
        if (o.command == "install") {
            rc = install(database, folders, o);
        } else if (o.command == "history") {
            rc = history(database, folders);
        } else {
            rc = retrieve(database, folders, o);
        }
        std::cout.flush();
        return rc;
    } catch (const std::exception& e) {
        std::cerr << "zentra-update: " << e.what() << "\n";
        return 1;
    }
}
