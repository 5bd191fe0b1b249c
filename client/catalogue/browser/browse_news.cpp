/*
 * The search, news, banner and About commands of zentra-browse, run after the main tool has opened
 * the database and built the tree. runNewsCommand passes search and news to their own argument
 * parsers; banner and about take no arguments. Search runs the product search and then lists the
 * search folder through BrowserData, as the window lists it. News shows the first list page or
 * follows one link. About prints the about texts and refuses a map name that resolved to no file.
 */
#include "browse_news.h"

#include <iostream>

#include "about_texts.h"
#include "app_services.h"
#include "banner_page.h"
#include "browser_data.h"
#include "directory_tree.h"
#include "news_browser.h"
#include "product_search.h"
#include "sql_dataset.h"

namespace zentra::catalogue {

namespace {

// Exit code 2 marks a bad command line; failures of the command itself return 1.
int usage() {
    std::cerr << "usage: zentra-browse --home DIR search [--name TEXT] [--price-op eq|gt|lt "
                 "--price TEXT] [--attr TEXT] | news [--link URL] | banner | about\n";
    return 2;
}

std::string field(data::DataSet& ds, const char* name) {
    const int f = ds.fieldIndex(name);
    // A field missing from the dataset gives an empty string, not an error, so each line keeps its
    // tab-separated shape.
    return f < 0 ? std::string() : ds.value(f).toText();
}

// The search window's "Найти": the results, then the results folder as the window lists it.
int searchCommand(const std::vector<std::string>& args, db::Database& database, BrowserData& data,
                  const DirectoryTree& tree) {
    search::SearchRequest r;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Every option takes a value, so an option given last, for example a lone "--name", ends
        // with usage.
        if (i + 1 >= args.size()) return usage();
        // The value is taken by advancing `i`, so the loop moves two arguments at a time; a
        // repeated option keeps its last value.
        const std::string& v = args[++i];
        if (a == "--name") {
            r.name = v;
        } else if (a == "--price") {
            r.price = v;
        } else if (a == "--attr") {
            r.attributes = v;
        } else if (a == "--price-op") {
            if (v == "eq")
                r.comparison = search::PriceComparison::Equal;
            else if (v == "gt")
                r.comparison = search::PriceComparison::Greater;
            else if (v == "lt")
                r.comparison = search::PriceComparison::Less;
            else
                return usage();
        } else {
            return usage();
        }
    }
    if (!search::searchEnabled(r)) {
        std::cerr << "zentra-browse: не задано ни одного условия поиска\n";
        return 1;
    }
    long long found = 0;
    try {
        // Only invalid_argument becomes an error line with exit code 1 here; other exceptions pass
        // up to the caller.
        found = search::runProductSearch(database, r);
    } catch (const std::invalid_argument& e) {
        std::cerr << "zentra-browse: " << e.what() << "\n";
        return 1;
    }
    std::cout << "found: " << found << "\n";
    // Zero results is not a failure: the count is printed, the nothing-found text goes to standard
    // error, and the exit code is 0.
    if (found == 0) {
        std::cerr << "zentra-browse: " << search::kNothingFoundText << "\n";
        return 0;
    }
    // The results are read back through the search folder's tree node, the same folder `products
    // --folder search` opens.
    data.openProducts(tree.data(tree.findById(folder::kSearch)));
    auto& ds = data.qProducts();
    for (ds.first(); !ds.eof(); ds.next())
        std::cout << field(ds, "FNUMBER") << '\t' << field(ds, "FNAME") << '\n';
    return 0;
}

int newsCommand(const std::vector<std::string>& args, db::Database& database,
                const app::ProgramFolders& folders) {
    std::string link;
    bool haveLink = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // Only "--link VALUE" is accepted; a "--link" without a value, or any other argument,
        // gives usage, and a repeated "--link" keeps the last value.
        if (args[i] == "--link" && i + 1 < args.size()) {
            link = args[++i];
            haveLink = true;
        } else {
            return usage();
        }
    }
    news::NewsBrowser browser(database, folders);
    if (!haveLink) {
        std::cout << "list " << browser.showList(1) << "\n";
        return 0;
    }
    std::cout << browser.follow(link).text() << "\n";
    return 0;
}

int aboutCommand(db::Database& database, const app::ProgramFolders& folders) {
    const news::AboutTexts a = news::readAboutTexts(database, folders);
    std::cout << "program: " << a.program << "\ncatalogue: " << a.catalogue
              << "\naddress: " << a.address << "\ntelephone: " << a.telephone
              << "\ne-mail: " << a.email << "\nsite: " << a.site << "\nupdate: " << a.update
              << "\n";
    // A map name with no resolved file means readAboutTexts refused it as lying outside the
    // program folder; the other lines are already printed when this returns 1.
    if (!a.mapName.empty() && !a.mapFile) {
        std::cerr << "zentra-browse: имя файла карты выходит за папку программы: " << a.mapName
                  << "\n";
        return 1;
    }
    if (a.mapFile) std::cout << "map: " << a.mapFile->string() << "\n";
    return 0;
}

}  // namespace

bool isNewsCommand(const std::string& command) {
    return command == "search" || command == "news" || command == "banner" || command == "about";
}

int runNewsCommand(const std::string& command, const std::vector<std::string>& args,
                   db::Database& database, const app::ProgramFolders& folders, BrowserData& data,
                   const DirectoryTree& tree) {
    if (command == "search") return searchCommand(args, database, data, tree);
    if (command == "news") return newsCommand(args, database, folders);
    // Only search and news take arguments; banner or about followed by any argument gives usage.
    if (!args.empty()) return usage();
    if (command == "banner") {
        std::cout << news::activeBannerPage(database, folders);
        return 0;
    }
    // The only command left here is about, because isNewsCommand admits just these four.
    return aboutCommand(database, folders);
}

}  // namespace zentra::catalogue
