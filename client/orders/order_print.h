// The order print-out's values from the catalogue (sender settings 1 to 4, supplier settings 16
// to 21) and the print through ReportPrinter, optionally into a result file.
#pragma once

#include <filesystem>
#include <string>

#include "report_printer.h"

namespace zentra::db {
class Database;
}

namespace zentra::orders {

OrderPrintValues readOrderPrintValues(db::Database& db, const std::filesystem::path& databasePath,
                                      long long orderId);

// Creates the report object and prints; with `resultFile` the generator writes the print-out
// there (".sf", ".pdf", ...). False when the object could not be made (the printer showed why).
bool printOrder(db::Database& db, const std::filesystem::path& programFolder, IPrinterUi& ui,
                long long orderId, const std::filesystem::path& resultFile = {});

}  // namespace zentra::orders
