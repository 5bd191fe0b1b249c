// TFSEngine reads and writes one section of a user's settings file. Loading finds the last
// section of the name; a damaged file is never applied: it is renamed "<file>.bad" (replacing
// an older one) with a warning on standard error, so the next save starts a fresh file. A file
// that cannot be read is left alone. Saving drops every section of the name, appends the new
// one and writes the whole file through a temporary file renamed into place.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ufs_file.h"

namespace zentra::formsetup {

// Settings files larger than this are not settings files: they are treated as damaged.
inline constexpr size_t kMaxSettingsFileSize = 64u * 1024 * 1024;

// The user name as a file name (UTF-8): separators, control characters and characters that
// are not allowed in file names become "_", blanks are trimmed, a leading "." becomes "_", and
// the name is cut to 100 bytes on a character boundary; an empty name is "Local".
std::string safeUserFileName(std::string_view userName);

// Where a user's file is read and written: beside the program when its folder is writable,
// otherwise in `fallbackFolder` (the user's configuration folder), reading the program
// folder's copy until the first save there.
struct SettingsLocation {
    std::filesystem::path readPath, writePath;
};
SettingsLocation settingsLocation(const std::filesystem::path& programFolder,
                                  std::string_view userName,
                                  const std::filesystem::path& fallbackFolder);
// $XDG_CONFIG_HOME/zentra, else $HOME/.config/zentra.
std::filesystem::path defaultFallbackFolder();

enum class LoadStatus { NoFile, NoSection, Loaded, Damaged, Unreadable };

struct LoadResult {
    LoadStatus status = LoadStatus::NoFile;
    std::optional<SectionData> data;
    std::string message;  // the reason of Damaged and Unreadable (UTF-8)
};

class TFSEngine {
  public:
    explicit TFSEngine(SettingsLocation location);

    // Reads the last section of that name (names compared trimmed).
    LoadResult load(std::string_view section);
    // Writes the section at the end of the file; false (with a warning) when it could not.
    bool save(std::string_view section, const SectionData& data);

    // Receives warnings; standard error unless replaced.
    std::function<void(const std::string&)> warn;

  private:
    enum class ReadStatus { Missing, Read, Unreadable };
    ReadStatus readFile(const std::filesystem::path& path, std::string& bytes, std::string& why);
    void setAside(const std::filesystem::path& path, const std::string& reason);

    SettingsLocation location_;
};

}  // namespace zentra::formsetup
