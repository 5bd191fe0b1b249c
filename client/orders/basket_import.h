// Filling the basket from "zak.txt", a text file of "code;quantity" lines that another program
// leaves in the folder of the price export (setting -9991).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_services.h"

namespace zentra::db {
class Database;
}

namespace zentra::orders {

inline constexpr std::string_view kImportFileName = "zak.txt";
inline constexpr std::string_view kImportFileMissing = "Файл zak.txt отсутствует!";

struct ImportLine {
    std::string code;
    int quantity = 0;
};

// One line: the code before the first ";", the quantity the whole number in the field after it
// (later fields are ignored). Only lines with a code and a quantity above 0 are imported.
std::optional<ImportLine> parseImportLine(std::string_view line);

// The lines of the file's bytes: a UTF-8 byte order mark marks UTF-8, anything else is cp1251;
// LF, CR LF and CR end lines. Every line is returned as UTF-8.
std::vector<std::string> splitImportText(std::string_view bytes);

// "zak.txt" in the folder of the path in setting -9991 ("\" separates; "c:\" is `home`).
std::filesystem::path basketImportFile(db::Database& db, const std::filesystem::path& home);

struct ImportResult {
    bool fileMissing = false;
    int imported = 0;  // lines that set a quantity
    int skipped = 0;   // lines refused or without an offered product
    bool fileDeleted = false;
};

// Empties the basket and imports the file in one transaction (committed retaining at the end,
// rolled back on a database error, which is rethrown); the file is deleted after a good import.
// Throws std::runtime_error for a file that cannot be read.
ImportResult importBasket(db::Database& db, const std::filesystem::path& file,
                          const app::ClientProfile& profile);

}  // namespace zentra::orders
