// Names that come from packages decide where files are written, so each is checked before it
// is joined to a folder: no absolute names, drive letters, "." or ".." parts, control
// characters or names that begin with a dot. "/" and "\" both separate parts. Files are written
// through a temporary file renamed into place (a link at the target is replaced, its target is
// never written), with mode 0644.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zentra::updates {

// The checked relative path (parts joined by "/"), or nullopt when the name is refused.
// With `allowFolders` false the name must be one part.
std::optional<std::string> safeRelativeName(std::string_view name, bool allowFolders);

// The part after the last "/" or "\".
std::string_view lastNamePart(std::string_view name);

// Writes `bytes` to `folder`/`relative` (checked already), creating the folders between them
// inside `folder` (which must exist). Refuses to pass through links. Throws
// std::runtime_error on failure.
void writeFileInside(const std::filesystem::path& folder, std::string_view relative,
                     std::string_view bytes);

// Writes a whole file through a temporary file beside it and a rename.
void writeFileReplacing(const std::filesystem::path& target, std::string_view bytes);

// Creates `folder` when missing (one level); false when it cannot be made or is not a folder
// (a link to a folder is refused too).
bool ensureFolder(const std::filesystem::path& folder);

}  // namespace zentra::updates
