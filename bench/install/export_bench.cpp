// bench-price-export DB: builds the price export of a catalogue both ways (the joined queries
// and the per-group, per-attribute look-ups), prints both times and whether the bytes match.
#include <chrono>
#include <iostream>

#include "database.h"
#include "price_export.h"

using namespace zentra;

// Returns 2 for wrong arguments, 1 for an exception or differing outputs, and 0 only when both
// methods give byte-identical text.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bench-price-export DB\n";
        return 2;
    }
    try {
        db::Database database;
        db::ConnectParams p;
        p.database = argv[1];
        database.open(p);
        // A default profile (no client id, discount type 0, no discount, no groups) is passed to
        // both runs, so any difference comes from the method alone.
        app::ClientProfile profile;
        std::string texts[2];
        double seconds[2];
        // Index 0 is the joined method and index 1 the per-product one; the printout labels and
        // the line count depend on this order.
        const updates::PriceExportMethod methods[2] = {updates::PriceExportMethod::Joined,
                                                       updates::PriceExportMethod::PerProduct};
        for (int i = 0; i < 2; ++i) {
            // Only the export build itself is timed; opening the database above is outside both
            // measurements.
            const auto start = std::chrono::steady_clock::now();
            texts[i] = updates::buildPriceExport(database, nullptr, profile, methods[i]);
            seconds[i] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // Lines are counted in the joined text alone, e.g. a text ending "a\nb\n" counts 2.
        size_t lines = 0;
        for (char c : texts[0])
            lines += c == '\n';
        std::cout << "export lines: " << lines << "  joined: " << seconds[0]
                  << " s  per-product: " << seconds[1]
                  << " s  same bytes: " << (texts[0] == texts[1] ? "yes" : "NO") << "\n";
        return texts[0] == texts[1] ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "bench-price-export: " << e.what() << "\n";
        return 1;
    }
}
