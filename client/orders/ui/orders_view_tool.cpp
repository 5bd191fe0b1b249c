// zentra-orders-view --home DIR quantity | order FID | send FID [--page N] | client | mail
//                    [--screenshot OUT.png]
// The order windows on a program folder, one at a time; --screenshot saves the window as it
// first shows and ends (offscreen without a display). Exit 0, 1 on failure, 2 usage.
#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QTimer>
#include <clocale>
#include <iostream>

#include "add_to_basket_dialog.h"
#include "client_info_dialog.h"
#include "db/database.h"
#include "db/engine_signals.h"
#include "mail_settings_dialog.h"
#include "order_window.h"
#include "send_master.h"
#include "text/format_settings.h"

using namespace zentra;
using namespace zentra::orders;

namespace {
// Saves the window once it is on screen, then closes it.
void screenshotThenClose(QDialog& w, const QString& out, int& rc) {
    QTimer::singleShot(300, &w, [&w, out, &rc] {
        if (!w.grab().save(out)) rc = 1;
        w.done(QDialog::Rejected);
    });
}

int usage() {
    std::cout << "usage: zentra-orders-view --home DIR quantity | order FID | send FID [--page N]"
                 " | client | mail [--screenshot OUT.png]\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    // The engine must not take SIGINT/SIGTERM over; they end this tool as they would any other.
    db::blockTerminationSignals();
    db::onEngineSignal(nullptr);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--screenshot" && !std::getenv("DISPLAY") &&
            !std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qapp(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::filesystem::path home;
    std::string what;
    std::optional<long long> id;
    int page = -1;
    QString screenshot;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--home" && i + 1 < argc) {
            home = argv[++i];
        } else if (a == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (a == "--page" && i + 1 < argc) {
            page = static_cast<int>(text::parseMachineInteger(argv[++i]).value_or(-1));
        } else if (what.empty()) {
            what = a;
        } else if (!id) {
            id = text::parseMachineInteger(a);
            if (!id) return usage();
        } else {
            return usage();
        }
    }
    if (what.empty() || ((what == "order" || what == "send") && !id)) return usage();
    try {
        const app::ProgramFolders folders = app::resolveFolders(home);
        const app::ClientProfile profile = app::ClientProfile::fromIni(folders.ini());
        app::QtUserInterface ui;
        db::Database database;
        db::ConnectParams params;
        params.database = folders.database().string();
        database.open(params);
        int rc = 0;
        std::unique_ptr<QDialog> w;
        if (what == "quantity") {
            w = std::make_unique<TfAddToBasket>(0, true, 1234.5);
        } else if (what == "client") {
            w = std::make_unique<TfClientInfo>(database);
        } else if (what == "mail") {
            w = std::make_unique<TfSendEmailSetup>(folders.ini());
        } else if (what == "order") {
            w = std::make_unique<TfNewOrder>(database, folders, profile, ui, *id);
        } else if (what == "send") {
            auto order = loadOrder(database, *id);
            if (!order) {
                std::cout << "Заказ " << *id << " не найден\n";
                return 1;
            }
            auto wizard = std::make_unique<TfSendMaster>(database, folders, profile, ui, *order);
            wizard->setCloseWhenDone(screenshot.isEmpty());
            // Pictures of later pages need a recipient: the first one when none was chosen.
            if (page > 0 && wizard->recipientBox()->currentIndex() < 0)
                wizard->recipientBox()->setCurrentIndex(0);
            while (page >= 0 && wizard->page() < page && wizard->page() < 3) {
                int before = wizard->page();
                wizard->next();
                if (wizard->page() == before) break;
            }
            w = std::move(wizard);
        } else {
            return usage();
        }
        if (!screenshot.isEmpty()) screenshotThenClose(*w, screenshot, rc);
        w->exec();
        return rc;
    } catch (const std::exception& e) {
        std::cout << "Ошибка: " << e.what() << "\n";
        return 1;
    }
}
