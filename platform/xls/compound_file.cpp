// A compound file of 512-byte sectors holding the stream "Workbook" and, when given, the
// document summary "\005SummaryInformation": the streams' sectors, one directory sector, the
// allocation table and, once the table needs more than the 109 sectors the header can list, the
// DIFAT sectors that list the rest.
#include <cassert>
#include <vector>

#include "xls/xls_writer.h"

namespace zentra::xls {
namespace {

constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                   kDifSect = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
constexpr size_t kSector = 512;
constexpr size_t kHeaderDifat = 109;

void Set32(std::string& o, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        o[at + k] = char((v >> (8 * k)) & 0xFF);
}
void Set16(std::string& o, size_t at, uint32_t v) {
    o[at] = char(v & 0xFF);
    o[at + 1] = char((v >> 8) & 0xFF);
}

// One 128-byte directory entry.
std::string DirEntry(const std::u16string& name, uint8_t type, uint32_t child, uint32_t start,
                     uint32_t size, uint32_t right = kNoStream, bool red = false) {
    std::string e(128, '\0');
    for (size_t i = 0; i < name.size(); ++i)
        Set16(e, 2 * i, name[i]);
    Set16(e, 64, uint32_t((name.size() + 1) * 2));
    e[66] = char(type);
    e[67] = red ? 0 : 1;
    Set32(e, 68, kNoStream);
    Set32(e, 72, right);
    Set32(e, 76, child);
    Set32(e, 116, start);
    Set32(e, 120, size);
    return e;
}

}  // namespace

std::string CompoundFile(const std::string& workbookStream, const std::string& summaryStream) {
    // Streams under 4,096 bytes would belong in the mini stream; padding keeps one layout (the
    // summary's property set tells its own length, so its padding is never read).
    std::string stream = workbookStream;
    if (stream.size() < 4096) stream.resize(4096, '\0');
    std::string summary = summaryStream;
    if (!summary.empty() && summary.size() < 4096) summary.resize(4096, '\0');
    const size_t workbookSectors = (stream.size() + kSector - 1) / kSector;
    const size_t summarySectors = (summary.size() + kSector - 1) / kSector;
    size_t w = workbookSectors + summarySectors;
    size_t fat = 1, difat = 0;
    for (;;) {
        size_t total = w + 1 + fat + difat;
        size_t needFat = (total + 127) / 128;
        size_t needDifat = needFat > kHeaderDifat ? (needFat - kHeaderDifat + 126) / 127 : 0;
        if (needFat == fat && needDifat == difat) break;
        fat = needFat, difat = needDifat;
    }
    size_t dirSector = w, fatStart = w + 1, difatStart = w + 1 + fat;
    size_t sectors = w + 1 + fat + difat;

    std::string out(kSector * (1 + sectors), '\0');
    // Header.
    static const unsigned char kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i)
        out[i] = char(kSig[i]);
    Set16(out, 24, 0x003E);
    Set16(out, 26, 0x0003);
    Set16(out, 28, 0xFFFE);
    Set16(out, 30, 9);
    Set16(out, 32, 6);
    Set32(out, 44, uint32_t(fat));
    Set32(out, 48, uint32_t(dirSector));
    Set32(out, 56, 4096);
    Set32(out, 60, kEnd);
    Set32(out, 64, 0);
    Set32(out, 68, difat ? uint32_t(difatStart) : kEnd);
    Set32(out, 72, uint32_t(difat));
    for (size_t i = 0; i < kHeaderDifat; ++i)
        Set32(out, 76 + 4 * i, i < fat ? uint32_t(fatStart + i) : kFree);
    auto sectorAt = [&](size_t s) { return kSector * (1 + s); };
    // Stream.
    out.replace(sectorAt(0), stream.size(), stream);
    if (!summary.empty()) out.replace(sectorAt(workbookSectors), summary.size(), summary);
    // Directory: the root's tree is "Workbook" with the longer summary name as its red right
    // sibling (names order by length first).
    std::string dir = DirEntry(u"Root Entry", 5, 1, kEnd, 0) +
                      DirEntry(u"Workbook", 2, kNoStream, 0, uint32_t(stream.size()),
                               summary.empty() ? kNoStream : 2);
    int entries = 2;
    if (!summary.empty()) {
        dir += DirEntry(u"\u0005SummaryInformation", 2, kNoStream, uint32_t(workbookSectors),
                        uint32_t(summary.size()), kNoStream, true);
        ++entries;
    }
    for (int i = entries; i < 4; ++i) {
        std::string empty(128, '\0');
        Set32(empty, 68, kNoStream);
        Set32(empty, 72, kNoStream);
        Set32(empty, 76, kNoStream);
        dir += empty;
    }
    out.replace(sectorAt(dirSector), kSector, dir);
    // Allocation table.
    std::vector<uint32_t> table(fat * 128, kFree);
    for (size_t i = 0; i < workbookSectors; ++i)
        table[i] = i + 1 < workbookSectors ? uint32_t(i + 1) : kEnd;
    for (size_t i = workbookSectors; i < w; ++i)
        table[i] = i + 1 < w ? uint32_t(i + 1) : kEnd;
    table[dirSector] = kEnd;
    for (size_t i = 0; i < fat; ++i)
        table[fatStart + i] = kFatSect;
    for (size_t i = 0; i < difat; ++i)
        table[difatStart + i] = kDifSect;
    for (size_t i = 0; i < table.size(); ++i)
        Set32(out, sectorAt(fatStart) + 4 * i, table[i]);
    // DIFAT sectors: 127 further table sectors each, then the next DIFAT sector.
    for (size_t d = 0; d < difat; ++d) {
        size_t at = sectorAt(difatStart + d);
        for (size_t k = 0; k < 127; ++k) {
            size_t index = kHeaderDifat + d * 127 + k;
            Set32(out, at + 4 * k, index < fat ? uint32_t(fatStart + index) : kFree);
        }
        Set32(out, at + 508, d + 1 < difat ? uint32_t(difatStart + d + 1) : kEnd);
    }
    return out;
}

}  // namespace zentra::xls
