// The price export: after a price list, every offered product (state above 0, discounted price
// above 0) as one line "code;name;maker;price;qty;pack;vat;best before;" in cp1251 with CR LF,
// groups walked depth-first from the root, each group's products before its subgroups.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app_services.h"

namespace zentra::db {
class Database;
class Transaction;
}  // namespace zentra::db

namespace zentra::updates {

// Joined reads the catalogue in three queries; PerProduct asks per group and per attribute.
enum class PriceExportMethod { Joined, PerProduct };

// Setting -9991 is a Windows path: "\" separates, and a drive root ("c:\") stands for the
// program folder; an absolute POSIX path is taken as it is; a relative one hangs off `home`.
std::filesystem::path exportPath(std::string_view setting, const std::filesystem::path& home);

// The file's bytes. PerProduct asks the database per group and per product attribute (slow on
// big catalogues); Joined reads everything in three queries and must give the same bytes.
std::string buildPriceExport(db::Database& db, db::Transaction* tr,
                             const app::ClientProfile& profile, PriceExportMethod method);

// Builds the text and writes it through a temporary file and a rename.
void exportPriceList(db::Database& db, db::Transaction* tr, const std::filesystem::path& target,
                     const app::ClientProfile& profile, PriceExportMethod method);

}  // namespace zentra::updates
