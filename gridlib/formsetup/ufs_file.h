// The per-user settings file (user name + ".ufs"): a sequence of sections, each a 112-byte
// header (name as a short string in 101 bytes, 3 unused, 64-bit data size) and its data. The
// data of one section holds a checksum, the save-all flag, the stored-values block, three flags,
// the form bounds, splitter and page-control records, then component records (a 216-byte
// header: name, class, 6 unused, 64-bit size; then a component stream). Parsing checks every
// size against the bytes left; a damaged file ends in UfsError. Names are cp1251 bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::formsetup {

class UfsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr size_t kSectionHeaderSize = 112;
inline constexpr size_t kComponentHeaderSize = 216;
inline constexpr size_t kSplitterRecordSize = 220;
inline constexpr size_t kPageRecordSize = 202;
inline constexpr size_t kShortStringField = 101;  // length byte + up to 100 characters
inline constexpr const char* kStoredValuesName = "STOREDVALUES";

// One section as it lies in the file: `offset` is where its header starts.
struct UfsSection {
    std::string name;
    size_t offset = 0;
    std::string_view data;  // points into the parsed bytes, which must outlive it
};

// Splits a whole file into its sections.
std::vector<UfsSection> parseUfsFile(std::string_view file);

// Section names match when equal as stored (cut to 100 bytes), trimmed of blanks and control
// characters.
bool sameSectionName(std::string_view a, std::string_view b);

// The last section of that name, or null.
const UfsSection* findLastSection(const std::vector<UfsSection>& sections, std::string_view name);

// The file with every section of that name dropped and a new one appended at the end; the
// other sections are kept byte for byte.
std::string replaceSection(std::string_view file, std::string_view name, std::string_view data);

// The 112-byte header and the data of one section.
std::string sectionBytes(std::string_view name, std::string_view data);

struct FormBounds {
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t windowState = 0;  // 0 normal, 1 minimised, 2 maximised
    bool operator==(const FormBounds&) const = default;
};

struct SplitterRecord {
    std::string splitter, neighbour;
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const SplitterRecord&) const = default;
};

struct PageRecord {
    std::string pageControl, activePage;
    bool operator==(const PageRecord&) const = default;
};

struct ComponentRecord {
    std::string name, className;
    std::string stream;  // "TPF0" component stream
    bool operator==(const ComponentRecord&) const = default;
};

// The contents of one section.
struct SectionData {
    uint64_t checksum = 0;
    bool saveAll = true;
    bool hasStoredValues = true;  // false when a read section lacked the block
    std::string storedValues;
    bool boundsFlag = true, splittersFlag = true, pagesFlag = true;
    FormBounds bounds;
    std::vector<SplitterRecord> splitters;
    std::vector<PageRecord> pages;
    std::vector<ComponentRecord> components;  // grid records first, then the others
    bool operator==(const SectionData&) const = default;
};

SectionData parseSectionData(std::string_view data);
std::string buildSectionData(const SectionData& section);

// A short string field of `width` bytes: length byte + up to width-1 characters, the rest 0.
void putShortField(std::string& out, std::string_view text, size_t width);

}  // namespace zentra::formsetup
