// Fuzz target: a compiled help file of any bytes, opened through chmlib and read page by page.
// The file goes through an in-memory file descriptor, as chmlib opens files by name.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "help_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("chm", 0);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        try {
            const auto help = zentra::help::openChm("/proc/self/fd/" + std::to_string(fd));
            for (const char* name : {"index.html", "start.html", "style.css", "images/zentra.png",
                                     "#SYSTEM", "missing.html"})
                (void)help->read(name);
        } catch (const zentra::help::HelpError&) {
        }
    }
    ::close(fd);
    return 0;
}
