// The summary information property set of a ".xls" file: the code page and the title, which
// Excel shows as the document's title (the sheet name has to be cut to 31 characters, so the
// whole title lives here).
#include <cstdint>
#include <string>

#include "text/cp1251.h"
#include "xls/xls_writer.h"

namespace zentra::xls {

namespace {

void Put32(std::string& o, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        o += char((v >> (8 * k)) & 0xFF);
}
void Put16(std::string& o, uint32_t v) {
    o += char(v & 0xFF);
    o += char((v >> 8) & 0xFF);
}

constexpr uint32_t kPidCodePage = 1, kPidTitle = 2;
constexpr uint32_t kVtI2 = 0x0002, kVtLpstr = 0x001E;
constexpr uint32_t kCodePage1251 = 1251;
// FMTID_SummaryInformation {F29F85E0-4FF9-1068-AB91-08002B27B3D9} in stored byte order.
constexpr unsigned char kFmtId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                      0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};

}  // namespace

std::string SummaryInformation(const std::string& utf8Title) {
    if (utf8Title.empty()) return {};
    // Properties: the code page, then the title as a counted, zero-ended, 4-byte padded text.
    std::string codePage;
    Put32(codePage, kVtI2);
    Put16(codePage, kCodePage1251);
    Put16(codePage, 0);
    const std::string text = text::utf8ToCp1251Replacing(utf8Title) + '\0';
    std::string title;
    Put32(title, kVtLpstr);
    Put32(title, uint32_t(text.size()));
    title += text;
    title.resize((title.size() + 3) / 4 * 4, '\0');

    const uint32_t headerSize = 8 + 2 * 8;  // size, count, two (id, offset) pairs
    std::string set;
    Put32(set, uint32_t(headerSize + codePage.size() + title.size()));
    Put32(set, 2);
    Put32(set, kPidCodePage);
    Put32(set, headerSize);
    Put32(set, kPidTitle);
    Put32(set, uint32_t(headerSize + codePage.size()));
    set += codePage;
    set += title;

    std::string out;
    Put16(out, 0xFFFE);      // byte order
    Put16(out, 0);           // format version
    Put32(out, 0x00020006);  // written by: Windows 2.6, as the usual writers say
    out.append(16, '\0');    // class id
    Put32(out, 1);           // one property set
    out.append(reinterpret_cast<const char*>(kFmtId), 16);
    Put32(out, uint32_t(out.size() + 4));  // the set follows this offset
    out += set;
    return out;
}

}  // namespace zentra::xls
