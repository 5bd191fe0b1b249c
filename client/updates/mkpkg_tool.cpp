// zentra-mkpkg DIR -o OUT.zip [--utf8-names]
// zentra-mkpkg --big N -o OUT.zip [DIR] [--utf8-names]
// Makes an update package from a folder ("update.xml" first, then the other files by name;
// "top100.txt" plain, the rest enciphered), or a big generated price list for benchmarks.
#include <iostream>
#include <string>

#include "package_writer.h"
#include "text/format_settings.h"

using namespace zentra;

namespace {

int usage() {
    std::cerr << "usage: zentra-mkpkg DIR -o OUT.zip [--utf8-names] | --big N -o OUT.zip [DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir, out;
    bool utf8 = false;
    long long big = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--utf8-names") {
            utf8 = true;
        } else if (a == "--big" && i + 1 < argc) {
            const auto n = text::parseMachineInteger(argv[++i]);
            if (!n || *n < 0 || *n > 10'000'000) return usage();
            big = *n;
        } else if (!a.empty() && a[0] != '-' && dir.empty()) {
            dir = a;
        } else {
            return usage();
        }
    }
    if (out.empty() || (dir.empty() && big < 0)) return usage();
    try {
        std::vector<updates::PackageFile> files;
        if (!dir.empty()) files = updates::packageFolderFiles(dir);
        if (big >= 0) {
            std::erase_if(files,
                          [](const updates::PackageFile& f) { return f.name == "update.xml"; });
            files.insert(files.begin(),
                         {"update.xml", updates::bigUpdateXml(static_cast<int>(big)), true});
        }
        if (files.empty() || files.front().name != "update.xml") {
            std::cerr << "zentra-mkpkg: no update.xml in " << dir << "\n";
            return 1;
        }
        updates::writePackage(files, out, utf8);
        std::cout << "written: " << out << " (" << files.size() << " members)\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "zentra-mkpkg: " << e.what() << "\n";
        return 1;
    }
}
