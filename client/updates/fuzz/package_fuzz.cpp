// Feeds arbitrary bytes to the package reader, the "update.xml" decoder and parser, and the
// embedded picture reader. The first byte chooses the reader: 0 a zip archive (every member
// read under small caps, deciphered, and "update.xml" parsed), 1 an "update.xml" document,
// otherwise an embedded picture text. Refusals end in the readers' own exceptions; a crash,
// a leak or any other exception is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "embedded_picture.h"
#include "encodings.h"
#include "package_reader.h"
#include "safe_files.h"
#include "update_document.h"

using namespace zentra::updates;

namespace {

// Reads what the installer would read from a document, pictures included.
void walkDocument(std::string_view bytes) {
    UpdateDocument doc;
    try {
        doc.load(bytes);
    } catch (const EncodingFailure&) {
        return;
    } catch (const XmlFailure&) {
        return;
    }
    for (const char* name : {"CreateDate", "UpdateType", "ModifyPrice", "AppUpdateFile"}) {
        if (auto v = doc.value(name)) safeRelativeName(*v, false);
    }
    for (const char* section : {"Update", "News", "Banners", "Files"}) {
        const pugi::xml_node s = doc.find(section);
        for (auto item = s.first_child(); item; item = item.next_sibling()) {
            parsePackagePrice(childText(item, "Price"));
            parsePackageDate(childText(item, "CreateDate"));
            safeRelativeName(childText(item, "Img"), true);
            for (auto c = item.first_child(); c; c = c.next_sibling()) {
                if (std::string_view(c.name()).substr(0, 7) != "Img_Src") continue;
                try {
                    parseEmbeddedPicture(firstChildText(c));
                } catch (const PictureError&) {
                }
            }
        }
    }
}

void readArchive(std::string bytes) {
    PackageLimits limits;
    limits.maxMemberBytes = 4 << 20;
    limits.maxArchiveBytes = 16 << 20;
    limits.maxMembers = 1000;
    PackageReader reader;
    try {
        reader.openMemory(std::move(bytes), limits);
    } catch (const PackageError&) {
        return;
    }
    for (const PackageMember& m : reader.members()) {
        safeRelativeName(m.name, false);
        try {
            const std::string plain = reader.readDeciphered(m);
            if (m.name == "update.xml") walkDocument(plain);
        } catch (const PackageError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
        case 0:
            readArchive(std::string(rest));
            break;
        case 1:
            walkDocument(rest);
            break;
        default:
            try {
                parseEmbeddedPicture(rest);
            } catch (const PictureError&) {
            }
    }
    return 0;
}
