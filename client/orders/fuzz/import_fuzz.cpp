// "zak.txt" bytes from anywhere: the line splitter and the line parser must never crash, and
// every line they accept has a code and a positive quantity.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "basket_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : zentra::orders::splitImportText(bytes)) {
        auto parsed = zentra::orders::parseImportLine(line);
        if (parsed) {
            assert(!parsed->code.empty());
            assert(parsed->quantity > 0);
        }
    }
    return 0;
}
