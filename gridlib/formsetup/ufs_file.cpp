/*
 * Reads and writes the per-user settings layout. A ByteCursor that raises UfsError walks the
 * input. The helpers here add checks that each length byte fits its field and each size fits the
 * bytes left, and every error names what was being read and the offset. parseUfsFile splits a file
 * into sections whose data views point into the input, and replaceSection and findLastSection
 * match names through sameSectionName. parseSectionData and buildSectionData handle the section
 * fields in the same order and under the same flags.
 */
#include "ufs_file.h"

#include <cassert>

#include "byte_cursor.h"

namespace zentra::formsetup {

namespace {

using Cursor = ByteCursor<UfsError>;

// Every parse error ends here, with the cursor's current offset appended to the message.
[[noreturn]] void fail(const Cursor& in, const std::string& what) {
    throw UfsError(what + " на смещении " + std::to_string(in.position()));
}

// A short string field: the length byte may not claim more than the field holds.
std::string shortField(Cursor& in, size_t width, const char* what) {
    // take yields exactly width bytes or throws, so field[0] exists; with width 101 a length byte
    // of 200 is refused.
    std::string_view field = in.take(width, what);
    const auto n = static_cast<uint8_t>(field[0]);
    if (n > width - 1) fail(in, std::string("неверная длина строки (") + what + ")");
    return std::string(field.substr(1, n));
}

// A 64-bit size that must fit in the bytes left.
size_t blockSize(Cursor& in, const char* what) {
    // The size is read as signed, so a set top bit is refused as negative; for example, 10 bytes
    // left and a size of 11 also fail.
    const int64_t size = in.i64(what);
    if (size < 0 || static_cast<uint64_t>(size) > in.remaining())
        fail(in, std::string("размер больше остатка файла (") + what + ": " + std::to_string(size) +
                     ")");
    return static_cast<size_t>(size);
}

// A 32-bit byte count of fixed-size records that must fit in the bytes left.
size_t recordBlock(Cursor& in, size_t recordSize, const char* what) {
    // Returns a record count: 440 bytes of 220-byte records give 2, while 221 bytes fail as not
    // whole records.
    const int32_t bytes = in.i32(what);
    if (bytes < 0 || static_cast<size_t>(bytes) > in.remaining() ||
        static_cast<size_t>(bytes) % recordSize != 0)
        fail(in,
             std::string("неверный размер блока (") + what + ": " + std::to_string(bytes) + ")");
    return static_cast<size_t>(bytes) / recordSize;
}

// Strips bytes up to and including the space, which covers control characters; the unsigned cast
// keeps cp1251 letters above 0x7F from counting as blanks.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

void putComponentHeader(std::string& out, std::string_view name, std::string_view className,
                        size_t size) {
    // start only feeds the assert, which checks that the header came to 216 bytes.
    [[maybe_unused]] const size_t start = out.size();
    putShortField(out, name, kShortStringField);
    putShortField(out, className, kShortStringField);
    out.append(6, '\0');
    putUint(out, size, 8);
    assert(out.size() - start == kComponentHeaderSize);
}

}  // namespace

void putShortField(std::string& out, std::string_view text, size_t width) {
    // A width of at most 256 keeps the length, at most 255, within the single length byte; text
    // longer than width - 1 is cut, not refused.
    assert(width >= 1 && width <= 256);
    const size_t n = std::min(text.size(), width - 1);
    out.push_back(static_cast<char>(n));
    out.append(text.substr(0, n));
    out.append(width - 1 - n, '\0');
}

std::vector<UfsSection> parseUfsFile(std::string_view file) {
    std::vector<UfsSection> sections;
    Cursor in(file);
    // Empty input gives no sections; otherwise each pass must consume a whole section, so trailing
    // bytes fail as a short header.
    while (!in.atEnd()) {
        UfsSection s;
        s.offset = in.position();
        s.name = shortField(in, kShortStringField, "заголовок раздела");
        in.take(3, "заголовок раздела");
        const size_t size = blockSize(in, "размер раздела");
        // data views the caller's bytes rather than copying them.
        s.data = in.take(size, "данные раздела");
        sections.push_back(std::move(s));
    }
    return sections;
}

// Names are compared as the file holds them: cut to the field, then trimmed.
bool sameSectionName(std::string_view a, std::string_view b) {
    // Cutting first lets a 150-byte name match its stored 100-byte form; trimming lets "
    // MainClient" match "MainClient ".
    return trimmed(a.substr(0, kShortStringField - 1)) ==
           trimmed(b.substr(0, kShortStringField - 1));
}

const UfsSection* findLastSection(const std::vector<UfsSection>& sections, std::string_view name) {
    const UfsSection* found = nullptr;
    // found is overwritten on each match, so the last match wins; the pointer stays valid only
    // while the vector lives.
    for (const auto& s : sections)
        if (sameSectionName(s.name, name)) found = &s;
    return found;
}

std::string sectionBytes(std::string_view name, std::string_view data) {
    std::string out;
    out.reserve(kSectionHeaderSize + data.size());
    putShortField(out, name, kShortStringField);
    out.append(3, '\0');
    putUint(out, data.size(), 8);
    assert(out.size() == kSectionHeaderSize);
    out.append(data);
    return out;
}

std::string replaceSection(std::string_view file, std::string_view name, std::string_view data) {
    std::string out;
    out.reserve(file.size() + kSectionHeaderSize + data.size());
    // Parsing first means a damaged file throws before any output is built.
    for (const auto& s : parseUfsFile(file)) {
        if (sameSectionName(s.name, name)) continue;
        // A section ends where its data ends, found from the view's address relative to the file's
        // start; the copy runs from the header's offset to there.
        const size_t end = static_cast<size_t>(s.data.data() - file.data()) + s.data.size();
        out.append(file.substr(s.offset, end - s.offset));
    }
    // The new section goes last even when no section had the name, so an empty file gives just
    // this one section.
    out += sectionBytes(name, data);
    return out;
}

SectionData parseSectionData(std::string_view data) {
    SectionData s;
    Cursor in(data);
    s.checksum = in.uint(8, "контрольная сумма");
    s.saveAll = in.u8("флаг") != 0;
    s.hasStoredValues = false;
    // A stored-values header needs 216 bytes; with fewer left the block is treated as absent.
    if (in.remaining() >= kComponentHeaderSize) {
        // A separate cursor reads the two names so that in does not move if these bytes turn out
        // to be something else.
        Cursor peek(data.substr(in.position()));
        const std::string name = shortField(peek, kShortStringField, "блок значений");
        const std::string cls = shortField(peek, kShortStringField, "блок значений");
        if (name == kStoredValuesName && cls.empty()) {
            // Skips the 208 bytes of names and padding; the last 8 header bytes are the block size
            // read next.
            in.take(kComponentHeaderSize - 8, "блок значений");
            s.storedValues = in.take(blockSize(in, "блок значений"), "блок значений");
            s.hasStoredValues = true;
        }
    }
    // Without save-all no flag bytes are stored and all three stay false, so no splitter or page
    // block is read either.
    s.boundsFlag = s.splittersFlag = s.pagesFlag = false;
    if (s.saveAll) {
        s.boundsFlag = in.u8("флаги") != 0;
        s.splittersFlag = in.u8("флаги") != 0;
        s.pagesFlag = in.u8("флаги") != 0;
    }
    // Bounds are read whatever boundsFlag says.
    s.bounds.left = in.i32("границы формы");
    s.bounds.top = in.i32("границы формы");
    s.bounds.width = in.i32("границы формы");
    s.bounds.height = in.i32("границы формы");
    s.bounds.windowState = in.i32("границы формы");
    if (s.splittersFlag) {
        for (size_t n = recordBlock(in, kSplitterRecordSize, "разделители"); n > 0; --n) {
            SplitterRecord r;
            r.splitter = shortField(in, kShortStringField, "разделитель");
            r.neighbour = shortField(in, kShortStringField, "разделитель");
            in.take(2, "разделитель");
            r.left = in.i32("разделитель");
            r.top = in.i32("разделитель");
            r.width = in.i32("разделитель");
            r.height = in.i32("разделитель");
            s.splitters.push_back(std::move(r));
        }
    }
    if (s.pagesFlag) {
        for (size_t n = recordBlock(in, kPageRecordSize, "страницы"); n > 0; --n) {
            PageRecord r;
            r.pageControl = shortField(in, kShortStringField, "страница");
            r.activePage = shortField(in, kShortStringField, "страница");
            s.pages.push_back(std::move(r));
        }
    }
    // Component records fill the rest: stopping exactly at a record boundary is fine, but a
    // partial header or stream throws.
    while (!in.atEnd()) {
        ComponentRecord r;
        r.name = shortField(in, kShortStringField, "заголовок компонента");
        r.className = shortField(in, kShortStringField, "заголовок компонента");
        in.take(6, "заголовок компонента");
        r.stream = in.take(blockSize(in, "размер компонента"), "компонент");
        s.components.push_back(std::move(r));
    }
    return s;
}

// Flags and the splitter and page blocks are written only under saveAll, just as parseSectionData
// reads them only then.
std::string buildSectionData(const SectionData& s) {
    std::string out;
    putUint(out, s.checksum, 8);
    out.push_back(s.saveAll ? 1 : 0);
    if (s.hasStoredValues) {
        putComponentHeader(out, kStoredValuesName, "", s.storedValues.size());
        out += s.storedValues;
    }
    if (s.saveAll) {
        out.push_back(s.boundsFlag ? 1 : 0);
        out.push_back(s.splittersFlag ? 1 : 0);
        out.push_back(s.pagesFlag ? 1 : 0);
    }
    for (int32_t v :
         {s.bounds.left, s.bounds.top, s.bounds.width, s.bounds.height, s.bounds.windowState})
        putUint(out, static_cast<uint32_t>(v), 4);
    if (s.saveAll && s.splittersFlag) {
        // The block starts with a byte count, not a record count: one splitter writes 220.
        putUint(out, s.splitters.size() * kSplitterRecordSize, 4);
        for (const auto& r : s.splitters) {
            putShortField(out, r.splitter, kShortStringField);
            putShortField(out, r.neighbour, kShortStringField);
            out.append(2, '\0');
            for (int32_t v : {r.left, r.top, r.width, r.height})
                putUint(out, static_cast<uint32_t>(v), 4);
        }
    }
    if (s.saveAll && s.pagesFlag) {
        putUint(out, s.pages.size() * kPageRecordSize, 4);
        for (const auto& r : s.pages) {
            putShortField(out, r.pageControl, kShortStringField);
            putShortField(out, r.activePage, kShortStringField);
        }
    }
    for (const auto& c : s.components) {
        putComponentHeader(out, c.name, c.className, c.stream.size());
        out += c.stream;
    }
    return out;
}

}  // namespace zentra::formsetup
