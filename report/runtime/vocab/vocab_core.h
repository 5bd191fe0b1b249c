// The directory look-up of the driver library without its window: reading the rows of the
// look-up query, choosing the shown columns from the field list, and the two buffers the
// caller hands over.
//
// Buffers (both owned by the caller, cp1251, always NUL-terminated by us):
//  - result buffer, kResultBufferSize bytes: the keys of the chosen rows, the key being the
//    first column of the query, as SQL literals separated by commas, in the order of the rows:
//    numbers as they are ("12,15,31"), texts quoted with the quote doubled ('A','O''Neil'),
//    dates quoted in ISO form ('2026-12-13'), NULL as NULL. Ready for "where FID in (...)".
//    On entry it may hold an earlier choice in the same form (read up to its first NUL, never
//    past its size): those rows start chosen.
//  - text buffer, kTextBufferSize bytes: what the caller's edit shows, the text column of the
//    chosen rows joined with ", ", cut to fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection_params.h"

namespace kelvo::vocab {

inline constexpr size_t kResultBufferSize = 8192;
inline constexpr size_t kTextBufferSize = 10240;
// A directory larger than this is no directory to pick from by eye; refused rather than read.
inline constexpr size_t kMaxRows = 200000;

struct VocabColumn {
    std::string name;  // the query's column name (cp1251)
    bool numeric = false;
};

// Every row of the look-up query, as the window shows it.
struct VocabData {
    std::vector<VocabColumn> columns;
    std::vector<std::vector<std::string>> cells;  // display texts (cp1251), one row per entry
    std::vector<std::string> keys;                // key literal of each row
};

// Runs `sql` (a select) on the database of `params` and reads every row. Throws
// std::runtime_error with a cp1251 text on any database error, a statement that returns no
// columns, or more than kMaxRows rows.
VocabData loadVocab(const ConnectionParams& params, std::string_view sql);

// One shown column: its index in VocabData::columns and its title.
struct ShownColumn {
    int column = 0;
    std::string title;
};

struct VocabLayout {
    std::vector<ShownColumn> shown;
    int textColumn = 0;  // the column whose texts go to the text buffer
};

// The field list of the look-up: entries separated by ";" or ",", each "NAME" or
// "NAME=Title", names matched without regard to letter case. The first entry is the text
// column. Empty: every column shown under its own name, and the text column is the second
// one when there are two or more (the first is usually the key). Throws std::runtime_error
// (cp1251) for a name the query does not return.
VocabLayout parseFields(std::string_view fields, const std::vector<VocabColumn>& columns);

// The literals of a key list in the result buffer's form; quotes are honoured, so a comma
// inside a quoted text does not split it.
std::vector<std::string> splitKeyList(std::string_view list);

// The text of a caller's buffer: up to its first NUL, and never more than `capacity` bytes
// when there is none. A null buffer reads as empty.
std::string readBounded(const char* buffer, size_t capacity);

// Rows whose key is in `list` (the result buffer's form), as flags per row.
std::vector<uint8_t> chosenFromKeyList(const VocabData& data, std::string_view list);

// Bytes the keys of the chosen rows take in the result buffer, separators included, without
// the terminating NUL.
size_t keyListBytes(const std::vector<int32_t>& keyBytes, const uint8_t* chosen);

// The result buffer's text and the text buffer's text for the chosen rows.
std::string composeKeys(const VocabData& data, const std::vector<uint8_t>& chosen);
std::string composeText(const VocabData& data, int textColumn, const std::vector<uint8_t>& chosen);

// Copies `text` into `buffer` of `capacity` bytes, cut to capacity - 1 bytes, and terminates
// it; returns whether it was cut. Nothing happens for a null buffer or a zero capacity.
bool writeTerminated(char* buffer, size_t capacity, std::string_view text);

}  // namespace kelvo::vocab
