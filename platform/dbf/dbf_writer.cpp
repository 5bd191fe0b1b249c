/*
 * Builds a dBASE III file in memory. The constructor fixes field names, lengths and decimals and
 * gives each field a byte offset in a fixed-size record whose leading byte stays a space.
 * AppendRecord adds a blank record and the setters write only into the last one, so a record must
 * be appended before any setter is called. Bytes joins the 32-byte header, one 32-byte descriptor
 * per field, 0x0D, the records and 0x1A.
 */
#include "dbf/dbf_writer.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

namespace zentra::dbf {
namespace {

// Little-endian, as the header expects.
void Put16(std::string& o, uint32_t v) {
    o.push_back(char(v & 0xFF));
    o.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& o, uint32_t v) {
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

// Unique names of at most 10 bytes: a clash keeps the first and numbers the later ones.
void MakeNamesUnique(std::vector<Field>& fields) {
    std::set<std::string> used;
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string name = fields[i].Name;
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20) c = '_';
        // A generated "F4" can still clash with a later field named "F4", which then becomes
        // "F4_2".
        if (name.empty()) name = "F" + std::to_string(i + 1);
        name.resize(std::min<size_t>(name.size(), kMaxNameLength));
        std::string candidate = name;
        // Example: "ABCDEFGHIJXY" is cut to "ABCDEFGHIJ", which is taken, so the first 8 bytes get
        // "_2": "ABCDEFGH_2"; a third clash skips the used "_2" and takes "_3".
        for (int n = 2; used.count(candidate); ++n) {
            std::string suffix = "_" + std::to_string(n);
            candidate = name.substr(0, kMaxNameLength - suffix.size()) + suffix;
        }
        used.insert(candidate);
        fields[i].Name = candidate;
    }
}

}  // namespace

Table::Table(std::vector<Field> fields) : fields_(std::move(fields)) {
    MakeNamesUnique(fields_);
    for (Field& f : fields_) {
        if (f.Type == FieldType::Date) f.Length = 8, f.Decimals = 0;
        f.Length = std::clamp(f.Length, 1, 255);
        f.Decimals =
            f.Type == FieldType::Numeric ? std::clamp(f.Decimals, 0, std::max(0, f.Length - 2)) : 0;
        // Offsets start at 1 because recordSize_ starts at 1 for the record's leading byte.
        offsets_.push_back(int(recordSize_));
        recordSize_ += size_t(f.Length);
    }
    // Both the record size and the header size are 16-bit values in the header. Example: 300
    // fields of 255 make 76501 bytes per record, which is refused.
    if (recordSize_ > 0xFFFF || 32 + 32 * fields_.size() + 1 > 0xFFFF)
        throw DbfError("Таблица dBASE: " + std::to_string(fields_.size()) +
                       " полей не помещаются в запись (предел записи 65535 байт)");
}

void Table::AppendRecord() {
    records_.append(recordSize_, ' ');
    ++count_;
}

char* Table::FieldAt(int field) {
    assert(count_ > 0 && field >= 0 && size_t(field) < fields_.size());
    // The last record starts at (count_ - 1) * recordSize_.
    return records_.data() + (count_ - 1) * recordSize_ + offsets_[field];
}

bool Table::SetText(int field, std::string_view cp1251) {
    const Field& f = fields_.at(field);
    if (f.Type != FieldType::Character) return false;
    char* at = FieldAt(field);
    size_t n = std::min(cp1251.size(), size_t(f.Length));
    std::memcpy(at, cp1251.data(), n);
    // Longer text is cut and shorter text is padded with spaces, so SetText answers true either
    // way.
    std::memset(at + n, ' ', size_t(f.Length) - n);
    return true;
}

bool Table::SetNumber(int field, double value) {
    const Field& f = fields_.at(field);
    if (f.Type != FieldType::Numeric || !std::isfinite(value)) return false;
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, f.Decimals);
    // Example: 1e20 with 2 decimals is 24 characters, wider than a 15-byte field, so it is refused
    // and the field stays blank.
    if (r.ec != std::errc() || r.ptr - buf > f.Length) return false;
    size_t n = size_t(r.ptr - buf);
    char* at = FieldAt(field);
    // Numbers are right-aligned with leading spaces.
    std::memset(at, ' ', size_t(f.Length) - n);
    std::memcpy(at + f.Length - n, buf, n);
    return true;
}

bool Table::SetDate(int field, int year, int month, int day) {
    const Field& f = fields_.at(field);
    if (f.Type != FieldType::Date || year < 1 || year > 9999 || month < 1 || month > 12 ||
        day < 1 || day > 31)
        return false;
    char buf[9];
    // Years 1..9999 give exactly 8 digits (YYYYMMDD); the ninth byte holds only snprintf's
    // terminator.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
    std::memcpy(FieldAt(field), buf, 8);
    return true;
}

std::string Table::Bytes(int year, int month, int day) const {
    std::string o;
    o.reserve(32 * (fields_.size() + 1) + 2 + records_.size());
    o.push_back(0x03);
    // The year is kept as an offset from 1900 in one byte: 2026 gives 126.
    o.push_back(char(std::clamp(year - 1900, 0, 255)));
    o.push_back(char(month));
    o.push_back(char(day));
    Put32(o, uint32_t(count_));
    // Example: with one field the header is 32 + 32 + 1 = 65 bytes.
    Put16(o, uint32_t(32 + 32 * fields_.size() + 1));
    Put16(o, uint32_t(recordSize_));
    // Twenty zero bytes fill the header to 32; byte 29 of them holds the language driver.
    o.append(20, '\0');
    o[29] = char(kLanguageDriverCp1251);
    for (const Field& f : fields_) {
        std::string d(32, '\0');
        // Names are at most 10 bytes, so byte 10 always stays zero as the name terminator.
        std::memcpy(d.data(), f.Name.data(), f.Name.size());
        d[11] = char(f.Type);
        d[16] = char(f.Length);
        d[17] = char(f.Decimals);
        o += d;
    }
    o.push_back(0x0D);
    o += records_;
    o.push_back(0x1A);
    return o;
}

}  // namespace zentra::dbf
