// The connection text that report scripts and dialogs hand to the database driver:
// "name=value" pairs separated by commas, keys in any letter case (DBName, user_name, password,
// lc_ctype), other keys ignored. A database path may itself hold commas, so the value of DBName
// runs up to the next ",key=" whose key is one of the known ones; other values end at the next
// comma.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::vocab {

struct ConnectionParams {
    std::string database;  // UTF-8, as the file system wants it
    std::string user, password;
    std::string charset = "WIN1251";
};

// Parses `text` (cp1251); throws std::runtime_error (cp1251 text) when DBName is missing.
ConnectionParams parseConnectionParams(std::string_view text);

}  // namespace kelvo::vocab
