// The directory look-up without its window; see vocab_core.h for the buffers' form.
#include "vocab_core.h"

#include <cassert>
#include <cstring>
#include <stdexcept>

#include "database.h"
#include "statement.h"
#include "text/cp1251.h"
#include "text/format_settings.h"

namespace kelvo::vocab {
namespace {

using zentra::db::Value;

// A literal of this source in cp1251, the encoding of every text the caller sees.
std::string cp(std::string_view utf8) {
    return zentra::text::utf8ToCp1251(utf8);
}

// The message is converted to cp1251, but `tail` is appended as it is, so a tail must already be
// cp1251 or plain digits: the row limit, or a field name taken from the caller's field list.
std::runtime_error failure(std::string_view utf8, std::string_view tail = {}) {
    return std::runtime_error(cp(utf8) + std::string(tail));
}

// A text of the connection as cp1251 (a UTF8 connection gives UTF-8 bytes).
std::string connectionText(const std::string& t, bool utf8) {
    // Only a UTF8 connection's texts are converted; characters cp1251 lacks are replaced rather
    // than failing the whole look-up.
    return utf8 ? zentra::text::utf8ToCp1251Replacing(t) : t;
}

// How a value reads in the window: numbers and dates in the Russian forms.
std::string displayText(const Value& v, bool utf8) {
    const auto& fs = zentra::text::FormatSettings::russian();
    switch (v.kind()) {
        case Value::Kind::Null:
            return {};
        case Value::Kind::Integer:
            return std::to_string(v.toInt());
        case Value::Kind::Double:
            return fs.formatGeneral(v.toDouble());
        case Value::Kind::Text:
            return connectionText(v.toText(), utf8);
        case Value::Kind::Date:
            return fs.formatDate(v.toDate());
        case Value::Kind::DateTime:
            return fs.formatDateTime(v.toDateTime());
        case Value::Kind::Boolean:
            // Booleans keep the value's own text form, because the Russian settings have no form
            // for them.
            return v.toText();
    }
    return {};
}

// '...' with every quote doubled.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        // Each quote is written twice, so O'Neil becomes 'O''Neil', the form splitKeyList and
        // chosenFromKeyList expect back.
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

// A key as an SQL literal of the result buffer.
std::string keyLiteral(const Value& v, bool utf8) {
    switch (v.kind()) {
        case Value::Kind::Null:
            return "NULL";
        case Value::Kind::Integer:
        case Value::Kind::Double:
        case Value::Kind::Boolean:
            return v.toText();  // machine forms: digits, '.' as the separator
        case Value::Kind::Text:
            return quoted(connectionText(v.toText(), utf8));
        case Value::Kind::Date:
        case Value::Kind::DateTime:
            return quoted(v.toText());  // ISO forms
    }
    return "NULL";
}

bool isNumeric(zentra::db::ColumnType t) {
    using zentra::db::ColumnType;
    // Decides whether the window aligns the column to the right.
    return t == ColumnType::Integer || t == ColumnType::Numeric || t == ColumnType::Double;
}

// `s` without blanks at either end.
std::string_view trim(std::string_view s) {
    // Only spaces and tabs count as blanks; line breaks stay.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// Connects, runs the select and keeps every row; the connection is closed again at the end.
VocabData loadVocab(const ConnectionParams& params, std::string_view sql) {
    zentra::db::ConnectParams p;
    p.database = params.database;
    // An empty user or password is left unset, so the connection keeps its own defaults for it.
    if (!params.user.empty()) p.user = params.user;
    if (!params.password.empty()) p.password = params.password;
    p.charset = params.charset;
    const bool utf8 = zentra::text::equalsNoCase(params.charset, "UTF8") ||
                      zentra::text::equalsNoCase(params.charset, "UTF-8");
    // Checked before connecting, so a blank query fails without opening the database.
    if (trim(sql).empty()) throw failure("Не задан запрос справочника");

    zentra::db::Database db;
    db.open(p);
    zentra::db::Statement st(db);
    st.prepare(sql);
    // Rejected after prepare but before execute, so a statement that is not a select never runs.
    if (!st.isSelect() || st.columnCount() == 0) {
        throw failure("Запрос справочника должен возвращать записи (select)");
    }
    VocabData data;
    for (int c = 0; c < st.columnCount(); ++c) {
        const auto& col = st.column(c);
        data.columns.push_back({connectionText(col.name, utf8), isNumeric(col.type)});
    }
    st.execute();
    while (st.fetch()) {
        // The count is tested before each row is added: exactly kMaxRows rows pass, and the next
        // fetched row throws.
        if (data.cells.size() >= kMaxRows) {
            throw failure("В справочнике больше записей, чем можно показать: ",
                          std::to_string(kMaxRows));
        }
        std::vector<std::string> row;
        row.reserve(data.columns.size());
        for (int c = 0; c < st.columnCount(); ++c)
            row.push_back(displayText(st.value(c), utf8));
        // The key is always column 0; the column check above guarantees it exists.
        data.keys.push_back(keyLiteral(st.value(0), utf8));
        data.cells.push_back(std::move(row));
    }
    st.close();
    db.close();
    assert(data.keys.size() == data.cells.size());
    return data;
}

// Entries split on ";" or ","; each names a column of the query, optionally with a title.
VocabLayout parseFields(std::string_view fields, const std::vector<VocabColumn>& columns) {
    assert(!columns.empty());
    VocabLayout layout;
    size_t i = 0;
    // `<=` lets the text after the last separator count as an entry. "FNAME=Name;FID" gives two
    // entries, and i = end + 1 then passes the end.
    while (i <= fields.size()) {
        size_t end = fields.find_first_of(";,", i);
        if (end == std::string_view::npos) end = fields.size();
        const std::string_view entry = trim(fields.substr(i, end - i));
        i = end + 1;
        if (entry.empty()) continue;
        // Without '=', substr(0, npos) is the whole entry and the title is the name. "FNAME="
        // gives an empty title, which falls back to the name below.
        const size_t eq = entry.find('=');
        const std::string_view name = trim(entry.substr(0, eq));
        const std::string_view title =
            eq == std::string_view::npos ? name : trim(entry.substr(eq + 1));
        int found = -1;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (zentra::text::equalsNoCase(columns[c].name, name)) {
                found = static_cast<int>(c);
                break;
            }
        }
        if (found < 0) {
            throw failure("Поле справочника отсутствует в запросе: ", std::string(name));
        }
        // Nothing rejects a name given twice; it is then shown twice.
        layout.shown.push_back({found, std::string(title.empty() ? name : title)});
    }
    if (layout.shown.empty()) {
        for (size_t c = 0; c < columns.size(); ++c)
            layout.shown.push_back({static_cast<int>(c), columns[c].name});
        // With no field list, a single-column query uses its only column as the text.
        layout.textColumn = columns.size() > 1 ? 1 : 0;
    } else {
        layout.textColumn = layout.shown.front().column;
    }
    return layout;
}

// Literals end at a comma outside quotes; blanks around them are dropped.
std::vector<std::string> splitKeyList(std::string_view list) {
    std::vector<std::string> out;
    std::string current;
    bool inQuotes = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        // Quotes stay in the literal, so it compares equal to keyLiteral's form. "'a,b','c'"
        // splits into 'a,b' and 'c'.
        if (c == '\'') inQuotes = !inQuotes;  // a doubled quote toggles twice
        if (c == ',' && !inQuotes) {
            const std::string_view t = trim(current);
            if (!t.empty()) out.emplace_back(t);
            current.clear();
            continue;
        }
        current += c;
    }
    const std::string_view t = trim(current);
    if (!t.empty()) out.emplace_back(t);
    return out;
}

std::string readBounded(const char* buffer, size_t capacity) {
    if (!buffer) return {};
    // memchr never looks past `capacity`, so a buffer without a NUL is cut there rather than
    // overrun.
    const void* nul = std::memchr(buffer, 0, capacity);
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - buffer) : capacity;
    return std::string(buffer, n);
}

std::vector<uint8_t> chosenFromKeyList(const VocabData& data, std::string_view list) {
    std::vector<uint8_t> chosen(data.keys.size(), 0);
    const std::vector<std::string> wanted = splitKeyList(list);
    if (wanted.empty()) return chosen;
    for (size_t r = 0; r < data.keys.size(); ++r) {
        for (const std::string& w : wanted) {
            // The match is exact byte equality of the literals: 12 matches 12, but 012 or 'abc'
            // against 'ABC' do not.
            if (data.keys[r] == w) {
                chosen[r] = 1;
                break;
            }
        }
    }
    return chosen;
}

// `chosen` must hold at least keyBytes.size() flags. For keys of 2, 2 and 3 bytes, all chosen, the
// sum is 7 plus 2 commas, 9.
size_t keyListBytes(const std::vector<int32_t>& keyBytes, const uint8_t* chosen) {
    size_t total = 0, count = 0;
    for (size_t r = 0; r < keyBytes.size(); ++r) {
        if (!chosen[r]) continue;
        total += static_cast<size_t>(keyBytes[r]);
        ++count;
    }
    // n chosen keys need n - 1 commas. Without the count test, no chosen row would underflow to a
    // huge size.
    return count > 0 ? total + (count - 1) : 0;
}

std::string composeKeys(const VocabData& data, const std::vector<uint8_t>& chosen) {
    assert(chosen.size() == data.keys.size());
    std::string out;
    for (size_t r = 0; r < data.keys.size(); ++r) {
        if (!chosen[r]) continue;
        if (!out.empty()) out += ',';
        out += data.keys[r];
    }
    return out;
}

std::string composeText(const VocabData& data, int textColumn, const std::vector<uint8_t>& chosen) {
    assert(chosen.size() == data.cells.size());
    std::string out;
    bool first = true;
    for (size_t r = 0; r < data.cells.size(); ++r) {
        if (!chosen[r]) continue;
        // A first flag is used rather than out.empty(), so rows with an empty text still get their
        // separator, as in "A, , B".
        if (!first) out += ", ";
        first = false;
        // at() throws std::out_of_range if textColumn lies beyond the row.
        out += data.cells[r].at(static_cast<size_t>(textColumn));
    }
    return out;
}

bool writeTerminated(char* buffer, size_t capacity, std::string_view text) {
    if (!buffer || capacity == 0) return false;
    // One byte is kept for the NUL. With capacity 8192 and 9000 bytes of text, 8191 bytes are
    // copied and true is returned.
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n < text.size();
}

}  // namespace kelvo::vocab
