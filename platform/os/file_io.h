// Whole-file reading with a size limit, and saving through a temporary file that is renamed
// into place, so a failed save never leaves a half-written file behind. Every saver of both
// programs writes its files through WriteFileAtomic.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zentra::os {

// Reads the whole file, refusing one larger than `maxSize` before anything is read; throws
// std::runtime_error (UTF-8 message) when it cannot.
std::string ReadWholeFile(const std::filesystem::path& path, size_t maxSize);

// Writes the bytes to a temporary file beside the target and renames it over the target. The
// replaced file keeps its mode (and group where allowed); a symbolic link is followed, so the
// link stays and its target gets the content; file and folder are synced. On any failure,
// including a write past the process's file size limit (no SIGXFSZ ends the process), the
// temporary file is removed, the old file is untouched and std::runtime_error (UTF-8 text) is
// raised.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zentra::os
