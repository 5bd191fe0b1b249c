// Where the pages of the program's help come from: a compiled HTML help file (".chm", read with
// chmlib) or, when there is none, a folder of HTML pages. Both answer the same question, the
// bytes of a page or picture by its name inside the help, so the help window never reads
// anything else (nothing from the network, nothing outside the help).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zentra::help {

// A help file that cannot be read (damaged archive, unreadable folder).
class HelpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Objects larger than this are not read from a help file: no page or picture of a help is
// that big, and a damaged directory must neither make us allocate what it claims nor keep the
// window busy decompressing it (64 MiB of garbage took half a minute in the fuzzer).
inline constexpr uint64_t kMaxHelpObject = 8ull << 20;

class HelpSource {
  public:
    virtual ~HelpSource() = default;
    // The bytes of `name` ("catalogue.html", "images/logo.png"; "/" separators, see
    // normaliseHelpName), or nothing when the help holds no such object.
    virtual std::optional<std::string> read(std::string_view name) const = 0;
};

// A name inside the help as both sources look it up: backslashes become "/", leading "/" and
// "./" parts go, "dir/../x" is folded; nothing when it is empty or would climb out of the help.
std::optional<std::string> normaliseHelpName(std::string_view name);

// The help file of the program: `programFolder`/`fileName` when `exePath`, else `fileName`;
// backslashes in `fileName` are separators ("Help\Help.chm").
std::filesystem::path helpFilePath(const std::filesystem::path& programFolder,
                                   std::string_view fileName, bool exePath);

// A compiled help file. Throws HelpError when it cannot be opened as one.
std::unique_ptr<HelpSource> openChm(const std::filesystem::path& file);
// A folder of pages; names are looked up inside it only (links out of it are refused, also
// through symbolic links).
std::unique_ptr<HelpSource> openHelpFolder(const std::filesystem::path& folder);

// The help at `file`: the compiled file when it exists; otherwise the folder `file` would be
// in ("Help/" for "Help/Help.chm") when that folder holds "index.html"; otherwise null. Throws
// HelpError for a file that exists but cannot be read as compiled help.
std::unique_ptr<HelpSource> openHelp(const std::filesystem::path& file);

}  // namespace zentra::help
