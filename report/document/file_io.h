// Whole-file reading with a size limit, and saving through a temporary file that is renamed
// into place, so a failed save never leaves a half-written document behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zentra::report {

// Report and grid files larger than this are refused before anything is read.
inline constexpr size_t kMaxDocumentFileSize = 256u * 1024 * 1024;

// Reads the whole file; throws std::runtime_error (UTF-8 message) when it cannot.
std::string ReadWholeFile(const std::filesystem::path& path);

// Writes the bytes to a temporary file beside the target and renames it over the target, the
// one way every saver of the report side writes a file. The replaced file keeps its mode (and
// group where allowed); a symbolic link is followed, so the link stays and its target gets the
// content; file and folder are synced. On any failure, including a write past the process's
// file size limit (no SIGXFSZ ends the process), the temporary file is removed, the old file
// is untouched and std::runtime_error (UTF-8 text) is raised.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zentra::report
