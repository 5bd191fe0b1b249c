// zentra-order --home DIR import | create | workbook --order FID -o OUT.xls |
//              print --order FID -o OUT.sf|OUT.pdf |
//              send --order FID [--recipient F_ID] [--timeout S] [--dialup-script FILE]
//                   [--dial-wait-ms N]
// The basket and order actions of the client without a window, on the same cores. Messages
// and status lines go to standard output; exit 0 done, 1 failed, 2 usage.
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "app_services.h"
#include "basket.h"
#include "basket_import.h"
#include "client_contact.h"
#include "db/database.h"
#include "db/engine_signals.h"
#include "ini_file.h"
#include "order_dispatch.h"
#include "order_print.h"
#include "order_store.h"
#include "order_workbook.h"
#include "os/single_instance.h"
#include "safe_files.h"
#include "settings.h"
#include "text/format_settings.h"

using namespace zentra;
using namespace zentra::orders;

namespace {

// Prints the usage text and returns 2, the usage exit code, which main returns directly.
int usage() {
    std::cout << "usage: zentra-order --home DIR import | create | workbook --order FID -o OUT.xls"
                 " | print --order FID -o OUT.sf|OUT.pdf | send --order FID [--recipient F_ID]"
                 " [--timeout S] [--dialup-script FILE] [--dial-wait-ms N]\n";
    return 2;
}

// The optional fields tell an absent flag from a given one. Numeric flags are only filled with
// non-negative values.
struct Options {
    std::filesystem::path home;
    std::string command;
    std::optional<long long> order, recipient;
    std::filesystem::path output, dialupScript;
    std::optional<long long> timeout, dialWait;
};

// Flags after the command; false on anything unknown or malformed.
bool parse(int argc, char** argv, Options& o) {
    // Flags and the command may come in any order. The first argument not starting with '-'
    // becomes the command, and any further one fails the parse.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument. It fails when there is none, when it is not a machine
        // integer, or when it is negative.
        auto number = [&](std::optional<long long>& into) {
            if (i + 1 >= argc) return false;
            into = text::parseMachineInteger(argv[++i]);
            return into.has_value() && *into >= 0;
        };
        // A value-taking flag given last falls through to the final else, because it starts with
        // '-', and fails the parse.
        if (a == "--home" && i + 1 < argc) {
            o.home = argv[++i];
        } else if (a == "--order") {
            if (!number(o.order)) return false;
        } else if (a == "--recipient") {
            if (!number(o.recipient)) return false;
        } else if (a == "--timeout") {
            // A timeout must also be at least one second.
            if (!number(o.timeout) || *o.timeout < 1) return false;
        } else if (a == "--dial-wait-ms") {
            if (!number(o.dialWait)) return false;
        } else if (a == "--dialup-script" && i + 1 < argc) {
            o.dialupScript = argv[++i];
        } else if (a == "-o" && i + 1 < argc) {
            o.output = argv[++i];
        } else if (o.command.empty() && a.size() && a[0] != '-') {
            o.command = a;
        } else {
            return false;
        }
    }
    // Per-command checks: import and create take neither --order nor -o, workbook and print need
    // both, and send needs --order. Any other command or none fails. The send-only flags are
    // accepted with every command.
    if (o.command == "import" || o.command == "create") return !o.order && o.output.empty();
    if (o.command == "workbook" || o.command == "print") return o.order && !o.output.empty();
    if (o.command == "send") return o.order.has_value();
    return false;
}

// Status lines on standard output; a line is printed once its " -> OK" had its chance.
class ConsoleDispatchUi : public IDispatchUi {
  public:
    // Prints a status line still held when the object ends.
    ~ConsoleDispatchUi() override { flush(); }
    // Each status line is held back so appendStatus can add a suffix such as " -> OK" to it.
    // Starting the next line prints the previous one.
    void addStatus(const std::string& line) override {
        flush();
        pending_ = line;
        open_ = true;
    }
    // With no open line the suffix only changes held text that is never printed.
    void appendStatus(const std::string& suffix) override { pending_ += suffix; }
    void showMessage(const std::string& text) override {
        flush();
        std::string t = text;
        // Turns CRLF into LF; for example "A\r\nB" becomes "A\nB".
        for (size_t p; (p = t.find("\r\n")) != std::string::npos;)
            t.replace(p, 2, "\n");
        std::cout << t << "\n" << std::flush;
    }
    // Blocks the calling thread for the whole wait.
    void wait(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void flush() {
        if (open_) std::cout << pending_ << "\n" << std::flush;
        open_ = false;
    }

  private:
    std::string pending_;
    bool open_ = false;
};

class ConsolePrinterUi : public IPrinterUi {
  public:
    void showError(const std::string& caption, const std::string& text) override {
        std::cout << caption << ": " << text << "\n";
    }
};

// The order or a message.
std::optional<OrderData> orderOrMessage(db::Database& db, long long id) {
    // A missing order is reported here, and each caller then returns 1.
    std::optional<OrderData> order = loadOrder(db, id);
    if (!order) std::cout << "Заказ " << id << " не найден\n";
    return order;
}

int run(const Options& o, db::Database& db, const app::ProgramFolders& folders) {
    // The client profile is read from the ini file once for the whole run.
    const app::ClientProfile profile = app::ClientProfile::fromIni(folders.ini());
    if (o.command == "import") {
        const std::filesystem::path file = basketImportFile(db, folders.home);
        ImportResult r = importBasket(db, file, profile);
        if (r.fileMissing) {
            std::cout << kImportFileMissing << "\n";
            return 1;
        }
        std::cout << "Загружено строк: " << r.imported << ", пропущено: " << r.skipped << "\n";
        // The currency code is parsed from a stored setting; text that is not a number gives 0.
        std::cout << basketTotalsText(
                         readBasketTotals(db), 0,
                         app::currencyName(
                             text::parseMachineInteger(app::readSetting(db, 33)).value_or(0)))
                  << "\n";
        // A basket file that could not be deleted is only reported; the import still exits 0.
        if (!r.fileDeleted) std::cout << "Файл " << file.string() << " не удалось удалить\n";
        return 0;
    }
    if (o.command == "create") {
        std::optional<long long> id = createOrderFromBasket(db, profile, text::Date::today());
        if (!id) {
            std::cout << "Корзина пуста: заказ не создан\n";
            return 1;
        }
        // Only the new order's id is printed, so a calling script can read it.
        std::cout << *id << "\n";
        return 0;
    }
    if (o.command == "workbook") {
        std::optional<OrderData> order = orderOrMessage(db, *o.order);
        if (!order) return 1;
        updates::writeFileReplacing(o.output, orderWorkbookBytes(*order, readClientContact(db)));
        return 0;
    }
    if (o.command == "print") {
        // The order is loaded here only so that a missing id exits 1 before a report object is
        // made.
        if (!orderOrMessage(db, *o.order)) return 1;
        ConsolePrinterUi ui;
        // The output path is made absolute before it is handed to the generator as the result file
        // name.
        return printOrder(db, folders.home, ui, *o.order, std::filesystem::absolute(o.output)) ? 0
                                                                                               : 1;
    }
    // send: the wizard's road without its pages.
    std::optional<OrderData> order = orderOrMessage(db, *o.order);
    if (!order) return 1;
    std::string error;
    // On failure chooseRecipient fills `error` with the text that is printed.
    std::optional<Recipient> recipient = chooseRecipient(db, o.recipient, error);
    if (!recipient) {
        std::cout << error << "\n";
        return 1;
    }
    ClientContact contact = readClientContact(db);
    // The contact is checked before any connection is attempted.
    if (auto problem = checkClientContact(contact)) {
        std::cout << problem->message << "\n";
        return 1;
    }
    DispatchOptions options;
    // One --timeout value sets both the connect timeout and the stall timeout.
    if (o.timeout) options.connectTimeoutSeconds = options.stallTimeoutSeconds = *o.timeout;
    // The millisecond wait is narrowed to int for DispatchOptions.
    if (o.dialWait) options.dialWaitMilliseconds = static_cast<int>(*o.dialWait);
    ConsoleDispatchUi ui;
    // With a dial-up script the road dials the entry named in the ini file (else the first).
    std::unique_ptr<updates::IDialupManager> dialup;
    int entry = -1;
    bool dialled = false;
    if (!o.dialupScript.empty()) {
        dialup = updates::makeDialup(o.dialupScript);
        const std::string wanted =
            app::readIni(folders.ini(), "Соединение", "Наименоание Dial up соединения");
        // The loop does not stop at a match, so when names repeat the last matching entry wins.
        for (int i = 0; i < dialup->entryCount(); ++i)
            if (dialup->entryName(i) == wanted) entry = i;
        // With no match the first entry is used. With no entries at all, entry stays -1 and is
        // passed on as it is.
        if (entry < 0 && dialup->entryCount() > 0) entry = 0;
        // connectDialup reports through `dialled` whether it dialled; a failed connection ends the
        // run with 1.
        if (!connectDialup(*dialup, entry, ui, options, dialled)) return 1;
    }
    OrderDispatcher dispatcher(folders, profile, ui, options);
    bool ok = dispatcher.send(*order, *recipient, contact);
    // Hangs up only when this run did the dialling.
    if (dialled) dialup->hangUp(entry);
    // The last status line is printed before the order is marked sent.
    ui.flush();
    if (!ok) return 1;
    // The order becomes sent only after a successful dispatch; a failed send leaves its status
    // unchanged.
    markOrderSent(db, *o.order);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The engine must not take SIGINT/SIGTERM over; they end this tool as they would any other.
    db::blockTerminationSignals();
    // No handler is registered for engine signals.
    db::onEngineSignal(nullptr);
    Options o;
    if (!parse(argc, argv, o)) return usage();
    const app::ProgramFolders folders = app::resolveFolders(o.home);
    // The lock file lives in the home folder, so a second run on the same folder exits 1.
    os::SingleInstanceLock lock;
    std::string lockError;
    switch (lock.acquire(folders.home / "ZentraCat.lock", &lockError)) {
        case os::LockResult::Acquired:
            break;
        case os::LockResult::HeldElsewhere:
            std::cout << "Программа уже запущена в папке " << folders.home.string() << "\n";
            return 1;
        case os::LockResult::Failed:
            std::cout << "Не удалось создать файл блокировки в папке " << folders.home.string()
                      << ": " << lockError << "\n";
            return 1;
    }
    try {
        // The database is destroyed inside the try, before the lock leaves scope at return.
        db::Database database;
        db::ConnectParams params;
        params.database = folders.database().string();
        database.open(params);
        return run(o, database, folders);
    } catch (const std::exception& e) {
        // Any std::exception from opening the database or running the command is printed and ends
        // the run with 1.
        std::cout << "Ошибка: " << e.what() << "\n";
        return 1;
    }
}
