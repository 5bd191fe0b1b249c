// A dBASE III table written in one piece: character, numeric and date fields, records kept in
// memory, the header's language driver byte set for Windows-1251 texts. Field names and
// character values are cp1251 bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::dbf {

class DbfError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class FieldType : char { Character = 'C', Numeric = 'N', Date = 'D' };

struct Field {
    std::string Name;  // cp1251; made unique and at most 10 bytes by the table
    FieldType Type = FieldType::Character;
    int Length = 255;  // 1..255; dates are always 8
    int Decimals = 0;
};

inline constexpr unsigned char kLanguageDriverCp1251 = 0xC9;
inline constexpr int kMaxNameLength = 10;

class Table {
  public:
    // Names: control bytes become '_', an empty name becomes "F<n>" (n the field's 1-based
    // position), names are cut to 10 bytes and made unique with a numbered ending. Throws
    // DbfError when a record would be longer than the format allows.
    explicit Table(std::vector<Field> fields);
    const std::vector<Field>& Fields() const { return fields_; }
    size_t RecordCount() const { return count_; }

    // Appends a record of blank fields; the setters below write into it.
    void AppendRecord();
    // Each setter answers false and leaves the field blank when the value does not fit the
    // field: a character value is cut to the length instead; a number too wide for a numeric
    // field, or a value for a field of another type, is refused.
    bool SetText(int field, std::string_view cp1251);
    bool SetNumber(int field, double value);
    bool SetDate(int field, int year, int month, int day);

    // The whole file; `year`, `month`, `day` is the date of last update in the header.
    std::string Bytes(int year, int month, int day) const;

  private:
    char* FieldAt(int field);
    std::vector<Field> fields_;
    std::vector<int> offsets_;
    size_t recordSize_ = 1;
    size_t count_ = 0;
    std::string records_;
};

}  // namespace zentra::dbf
