// Makes update packages: the members in the order given, names in CP866 without the UTF-8
// flag (as Windows archivers write them) or in UTF-8 with the flag, when asked or when CP866
// cannot hold a name; members enciphered with the workstation key unless told otherwise.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zentra::updates {

struct PackageFile {
    std::string name;  // UTF-8
    std::string bytes;
    bool encipher = true;
};

// Writes the archive through a temporary file renamed into place. Throws std::runtime_error
// for an unsafe member name (unless `allowUnsafeNames`, for hostile test packages) or a
// failed write.
void writePackage(const std::vector<PackageFile>& files, const std::filesystem::path& out,
                  bool utf8Names, bool allowUnsafeNames = false);

// The members of a package folder: "update.xml" first, then the other regular files by name;
// "top100.txt" plain, every other member enciphered. Throws for unsafe names.
std::vector<PackageFile> packageFolderFiles(const std::filesystem::path& dir);

// A big price list for benchmarks: 2,220 nested groups (20 x 10 x 10 plus their parents),
// `products` products with five attribute values each, and ten news items; windows-1251.
std::string bigUpdateXml(int products);

// The component text of an embedded picture whose graphic class is `className`; `sizePrefix`
// puts the 32-bit length before the graphic as bitmaps and JPEG images do.
std::string embeddedPictureText(const std::string& className, const std::string& graphic,
                                bool sizePrefix);

}  // namespace zentra::updates
