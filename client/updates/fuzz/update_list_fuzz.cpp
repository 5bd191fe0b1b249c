// Feeds arbitrary bytes to the reader of the server's update list ("updates.xml") and checks
// every offered file name the way a download would, and to the "host:port" splitter of the FTP
// host setting. Refusals end in the readers' own exceptions; a crash, a leak or any other
// exception is a finding.
#include <cstdint>
#include <string>
#include <string_view>

#include "encodings.h"
#include "retrieval.h"
#include "safe_files.h"
#include "transfer.h"
#include "update_document.h"

using namespace zentra::updates;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string host;
    int port = 0;
    if (size < 64) splitFtpHost(std::string(bytes), host, port);
    try {
        for (const auto& offer : parseUpdateList(bytes)) {
            safeRelativeName(offer.file, false);
            updateKindOf(offer.name);
        }
    } catch (const EncodingFailure&) {
    } catch (const XmlFailure&) {
    }
    return 0;
}
