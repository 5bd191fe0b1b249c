// zentra-browse: what the browser window shows, without a window.
//   zentra-browse --home DIR [--today YYYY-MM-DD] tree
//   zentra-browse --home DIR [--today D] products --group FID | --folder new|favorites|search
//   zentra-browse --home DIR basket | orders
//   zentra-browse --home DIR details FID
//   zentra-browse --home DIR search|news|banner|about ... (browse_news.cpp)
// Errors go to standard error with exit code 1; warnings to standard error.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app_services.h"
#include "browse_details.h"
#include "browse_news.h"
#include "browser_data.h"
#include "database.h"
#include "directory_tree.h"
#include "sql_dataset.h"
#include "text/format_settings.h"
#include "view_settings.h"

using namespace zentra;
using namespace zentra::catalogue;

namespace {

// Exit code 2 marks a bad command line; errors while running return 1 from main.
int usage() {
    std::cerr << "usage: zentra-browse --home DIR [--today YYYY-MM-DD] "
                 "tree | products --group FID | products --folder new|favorites|search | "
                 "basket | orders | details FID | search|news|banner|about ...\n";
    return 2;
}

// Prices and amounts are printed with two decimals: 12.5 gives "12.50".
std::string fixed2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string field(data::DataSet& ds, const char* name) {
    // A missing field prints as an empty column instead of failing.
    const int f = ds.fieldIndex(name);
    return f < 0 ? std::string() : ds.value(f).toText();
}

void printTree(const DirectoryTree& tree, bool highlight) {
    for (const auto& n : tree.nodes()) {
        // Each node is indented two spaces per depth level, so depth 2 gives four spaces, then the
        // name and its count.
        std::cout << std::string(static_cast<size_t>(n.depth) * 2, ' ') << n.data.name << '\t'
                  << directoryCountText(n.data);
        // The new-products column appears only when the view settings highlight new products.
        if (highlight) std::cout << '\t' << directoryNewCountText(n.data);
        std::cout << '\n';
    }
}

int printProducts(db::Database& database, BrowserData& data, const DirectoryTree& tree,
                  const ViewSettings& view, const std::string& kind, const std::string& value) {
    int node = -1;
    if (kind == "--group") {
        const auto id = text::parseMachineInteger(value);
        // Unlike `details`, group number 0 is accepted here; negative numbers and non-numbers are
        // refused with exit code 1.
        if (!id || *id < 0) {
            std::cerr << "zentra-browse: номер группы не является числом: " << value << "\n";
            return 1;
        }
        node = tree.findById(*id);
        if (node < 0) {
            std::cerr << "zentra-browse: группа " << value << " не показана в дереве\n";
            return 1;
        }
    } else {
        // An unknown folder name maps to 0, which the next line turns into usage.
        const long long id = value == "new"         ? folder::kNew
                             : value == "favorites" ? folder::kFavorites
                             : value == "search"    ? folder::kSearch
                                                    : 0;
        if (id == 0) return usage();
        node = tree.findById(id);
    }
    const TDirectoryData& d = tree.data(node);
    data.openProducts(d);
    // The columns depend on the catalogue's attribute titles, on the analogue setting and on
    // whether the folder is special. Only visible columns are printed, as field=title pairs joined
    // by tabs.
    const auto cols =
        productColumns(listAttributeTitles(database), view.showAnalogues, d.isSpecialFolder());
    std::string line;
    for (const auto& c : cols) {
        if (!c.visible) continue;
        if (!line.empty()) line += '\t';
        line += c.field + "=" + c.title;
    }
    auto& ds = data.qProducts();
    // The column and record-count header comes first, then one line per product in dataset order.
    std::cout << "columns: " << line << "\nrecords: " << ds.recordCount() << "\n";
    for (ds.first(); !ds.eof(); ds.next()) {
        std::cout << field(ds, "FNUMBER") << '\t' << field(ds, "FNAME") << '\t'
                  << fixed2(ds.value("FPRICE").toDouble()) << '\t' << field(ds, "DIRNAME") << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string home, command, kind, value;
    std::vector<std::string> rest;  // the arguments of a command of browse_news.cpp
    text::Date today = text::Date::today();
    // Options and the command may come in any order, until a news-style command takes every
    // remaining argument as its own.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // next() advances `i` past the value; at the end of the arguments it returns an empty
        // string, which the checks after the loop catch for --home and details.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--home") {
            home = next();
        } else if (a == "--today") {
            const auto d = text::parseMachineDate(next());
            if (!d) return usage();
            today = *d;
        } else if (a == "--group" || a == "--folder") {
            kind = a;
            value = next();
        } else if (command.empty() && isNewsCommand(a)) {
            command = a;
            rest.assign(argv + i + 1, argv + argc);
            break;
        } else if (command.empty() &&
                   (a == "tree" || a == "products" || a == "basket" || a == "orders")) {
            command = a;
        } else if (command.empty() && a == "details") {
            command = a;
            value = next();
        } else {
            return usage();
        }
    }
    // "products" needs --group or --folder, and "details" needs a product number.
    if (home.empty() || command.empty() || (command == "products" && kind.empty()) ||
        (command == "details" && value.empty()))
        return usage();
    try {
        const app::ProgramFolders folders = app::resolveFolders(home);
        const app::ClientProfile profile = app::ClientProfile::fromIni(folders.ini());
        db::Database database;
        db::ConnectParams p;
        p.database = folders.database().string();
        database.open(p);
        db::Transaction& tr = database.defaultTransaction();
        // The default transaction is started before any reading and kept open through
        // commitRetaining after the command; an exception skips the commit and exits with 1.
        tr.ensureStarted();
        const ViewSettings view = ViewSettings::read(database);
        // Warnings from reading the view settings are printed but do not stop the command.
        for (const auto& w : view.warnings)
            std::cerr << "zentra-browse: " << w << "\n";
        TreeOptions options;
        options.today = today;
        options.highlightNew = view.highlightNew;
        options.daysNew = view.daysNew;
        options.clientGroups = profile.clientGroups;
        // The list profile joins the client's discount and groups from the ini file with the
        // analogue display setting from the catalogue.
        ListProfile lp{profile.discountType, profile.discount, profile.clientGroups,
                       view.showAnalogues};
        BrowserData data(database, tr, lp);
        int rc = 0;
        if (isNewsCommand(command)) {
            // Each command that needs the tree builds it afresh from the same options; basket and
            // orders never build one.
            rc = runNewsCommand(command, rest, database, folders, data,
                                buildDirectoryTree(database, options));
        } else if (command == "tree") {
            printTree(buildDirectoryTree(database, options), view.highlightNew);
        } else if (command == "products") {
            rc = printProducts(database, data, buildDirectoryTree(database, options), view, kind,
                               value);
        } else if (command == "details") {
            rc = printProductDetails(database, folders, data, buildDirectoryTree(database, options),
                                     view, value, std::cout, std::cerr);
        } else if (command == "basket") {
            data.openBasket();
            auto& ds = data.qFolderProducts();
            std::cout << "records: " << ds.recordCount() << "\n";
            for (ds.first(); !ds.eof(); ds.next()) {
                std::cout << field(ds, "FNUMBER") << '\t' << field(ds, "FNAME") << '\t'
                          << field(ds, "FQTY") << '\t' << fixed2(ds.value("FAMOUNT").toDouble())
                          << '\n';
            }
            // The totals use the basket sums and the client discount and currency from the view
            // settings, not the rows printed above.
            std::cout << "totals: "
                      << basketTotalsText(data.basketSums(), view.clientDiscount, view.currency)
                      << "\n";
        } else {
            data.openOrders();
            auto& ds = data.qOrders();
            std::cout << "records: " << ds.recordCount() << "\n";
            for (ds.first(); !ds.eof(); ds.next()) {
                std::cout << field(ds, "FNUMBER") << '\t' << field(ds, "FSATUS") << '\t'
                          << fixed2(ds.value("FAMOUNT").toDouble()) << '\n';
            }
        }
        // The commit also runs when the command returned a nonzero code, as long as nothing threw.
        tr.commitRetaining();
        return rc;
    } catch (const std::exception& e) {
        // Any exception from resolving folders, opening the database or running the command
        // becomes one error line with exit code 1.
        std::cerr << "zentra-browse: " << e.what() << "\n";
        return 1;
    }
}
