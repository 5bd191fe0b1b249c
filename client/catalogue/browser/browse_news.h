// The search, news, banner and About commands of zentra-browse.
#pragma once

#include <string>
#include <vector>

namespace zentra::db {
class Database;
}
namespace zentra::app {
struct ProgramFolders;
}

namespace zentra::catalogue {

class BrowserData;
class DirectoryTree;

// True for "search", "news", "banner" and "about".
bool isNewsCommand(const std::string& command);

// Runs one of them with its own arguments; prints to standard output, errors to standard
// error; returns the exit code (2 for bad arguments).
int runNewsCommand(const std::string& command, const std::vector<std::string>& args,
                   db::Database& database, const app::ProgramFolders& folders, BrowserData& data,
                   const DirectoryTree& tree);

}  // namespace zentra::catalogue
