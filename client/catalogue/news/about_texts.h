// What the About box shows: the program, the catalogue and the supplier's contact data from
// the settings (enciphered except the update date; nothing is inserted when one is missing,
// so a missing enciphered setting fails with "Invalid file format"), and the location map
// when setting 22 names one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app_services.h"

namespace zentra::db {
class Database;
}

namespace zentra::catalogue::news {

struct AboutTexts {
    std::string program;    // "Система "Zentra 1.0""
    std::string catalogue;  // setting 11
    std::string address;    // setting 17
    std::string telephone;  // setting 18 [+ "; Факс: " + setting 19]
    std::string email;      // setting 20, also the mail link's address
    std::string site;       // setting 21, also the web link's target
    std::string update;     // "Обновление от  " + setting 0
    std::string mapName;    // setting 22, trimmed; empty: no map
    // The map file inside the program folder; unset when there is no map or its name would
    // leave the folder.
    std::optional<std::filesystem::path> mapFile;
};

AboutTexts readAboutTexts(db::Database& db, const app::ProgramFolders& folders);

// The mail link's target for an address ("mailto:" + address unless it has a scheme).
std::string mailLink(const std::string& address);
// The web link's target ("http://" + site when the text has no scheme).
std::string webLink(const std::string& site);

}  // namespace zentra::catalogue::news
