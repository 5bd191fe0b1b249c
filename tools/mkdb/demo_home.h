// A ready program folder for trying the client: the demo catalogue and the "Html" folder with
// the style sheets of generated pages and pictures for the top-level groups.
#pragma once

#include <filesystem>
#include <string>

#include "text/datetime.h"

namespace zentra::db {
class Database;
}

namespace zentra::mkdb {

// Writes the style sheets and group pictures into `folder`/Html and names each top-level
// group's picture in its FDATA. The database must hold the demo catalogue.
void writeDemoHtml(db::Database& db, const std::filesystem::path& folder);

// Puts the program's help into `folder`/Help: the compiled "Help.chm" when `chm` exists (the
// build makes it when a CHM compiler is there), else the pages of the help book `book` as a
// folder, which the help window reads as well. Returns what it installed, for the tool's output.
std::string installHelp(const std::filesystem::path& folder, const std::filesystem::path& chm,
                        const std::filesystem::path& book);

// A PNG file (RGB, stored without compression) of a horizontal colour gradient with a band.
std::string gradientPng(int width, int height, unsigned rgbTop, unsigned rgbBottom);

}  // namespace zentra::mkdb
