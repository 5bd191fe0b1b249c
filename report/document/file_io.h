// Report and grid files are read and saved through the shared file helpers of platform/os.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "os/file_io.h"

namespace zentra::report {

// Report and grid files larger than this are refused before anything is read.
inline constexpr size_t kMaxDocumentFileSize = 256u * 1024 * 1024;

// Reads a whole report or grid file; throws std::runtime_error (UTF-8 message) when it cannot.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
    return os::ReadWholeFile(path, kMaxDocumentFileSize);
}

using os::WriteFileAtomic;

}  // namespace zentra::report
