// Fuzz target of the settings file and component stream readers: any bytes are read or refused
// with UfsError/StreamError, never crash, hang or allocate past their size; what is read writes
// back to bytes that read the same again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "component_state.h"
#include "component_stream.h"
#include "ufs_dump.h"
#include "ufs_file.h"

using namespace zentra::formsetup;

namespace {

// A stream that was read must survive a write and a second read unchanged.
void streamRoundTrip(std::string_view bytes) {
    try {
        const StreamComponent c = readComponentStream(bytes);
        gridFromStream(c);
        treeFromStream(c);
        const StreamComponent again = readComponentStream(writeComponentStream(c));
        if (!(again == c)) __builtin_trap();
    } catch (const StreamError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    streamRoundTrip(bytes);
    try {
        for (const auto& s : parseUfsFile(bytes)) {
            try {
                const SectionData d = parseSectionData(s.data);
                if (!(parseSectionData(buildSectionData(d)) == d)) __builtin_trap();
                for (const auto& r : d.components)
                    streamRoundTrip(r.stream);
            } catch (const UfsError&) {
            }
        }
        replaceSection(bytes, "MainClient", "x");
        dumpUfs(bytes);
    } catch (const UfsError&) {
    } catch (const StreamError&) {
    }
    return 0;
}
