// gridlib-ufs dump FILE: lists the sections and component records of a per-user settings file.
// A damaged file prints the reason on standard error and exits 1; usage errors exit 2.
#include <cstdio>
#include <iostream>
#include <string>

#include "component_stream.h"
#include "fs_engine.h"
#include "os/file_io.h"
#include "ufs_dump.h"
#include "ufs_file.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "dump") {
        std::cerr << "usage: gridlib-ufs dump FILE\n";
        return 2;
    }
    std::string bytes;
    try {
        bytes = zentra::os::ReadWholeFile(argv[2], zentra::formsetup::kMaxSettingsFileSize);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    try {
        std::cout << zentra::formsetup::dumpUfs(bytes);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "файл повреждён: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
