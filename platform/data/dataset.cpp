/*
 * Keeps a cursor over rows that a subclass supplies through doOpen, doFetch, doPost, doDelete and
 * doClose; MemoryDataSet serves a fixed list of rows. Rows are fetched in chunks only as far as a
 * move, count or append needs, and allFetched_ marks when the source is drained. Edits go into a
 * buffer: edit, insert or append fills it, setValue changes it, post hands it with the old values
 * to doPost and then stores it in the row cache, and cancel drops it; each move posts a pending
 * edit first. Changes reach attached DataLinks and callbacks, and between disableControls and
 * enableControls they collapse into one later dataSetChanged. Each cached row carries an id that
 * serves as its bookmark.
 */
#include "dataset.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "text/cp1251.h"

namespace zentra::data {
namespace {

// The fewest rows asked of doFetch at a time; a jump further ahead asks for the whole gap at once.
constexpr int kFetchChunk = 256;

}  // namespace

// Starts with the Russian format settings, which formatValue and parseText use.
DataSet::DataSet() : fs_(&text::FormatSettings::russian()) {}

DataSet::~DataSet() = default;

// The index must be in range; only assert checks it.
const FieldDef& DataSet::field(int index) const {
    assert(index >= 0 && index < fieldCount());
    return fields_[static_cast<size_t>(index)];
}

FieldDef& DataSet::field(int index) {
    assert(index >= 0 && index < fieldCount());
    return fields_[static_cast<size_t>(index)];
}

// Sends no notification when nothing changes or while the set is closed.
void DataSet::setFieldVisible(int index, bool visible) {
    FieldDef& f = field(index);
    if (f.visible == visible) return;
    f.visible = visible;
    if (isOpen()) notifyChanged();
}

// Matches without case by upper-casing both sides as UTF-8; the first match wins, and -1 means
// none.
int DataSet::fieldIndex(std::string_view name) const {
    const std::string up = text::upperUtf8(name);
    for (int i = 0; i < fieldCount(); ++i) {
        if (text::upperUtf8(fields_[static_cast<size_t>(i)].name) == up) return i;
    }
    return -1;
}

int DataSet::requireField(std::string_view name) const {
    const int i = fieldIndex(name);
    if (i < 0) throw DataError("Поле " + std::string(name) + " не найдено");
    return i;
}

// Opens the data set and puts the cursor on the first row.
void DataSet::open() {
    // Opening an open set does nothing. Fields and rows are rebuilt from doOpen, and fetchTo(0)
    // pulls the first chunk so the cursor can be placed and eof known at once.
    if (isOpen()) return;
    fields_.clear();
    rows_.clear();
    allFetched_ = false;
    doOpen(fields_);
    state_ = DataSetState::Browse;
    fetchTo(0);
    setCursor(rows_.empty() ? -1 : 0);
    bof_ = true;
    eof_ = rows_.empty();
    notifyActive();
    if (afterOpen) afterOpen(*this);
}

// Closes the data set; a pending edit is cancelled.
void DataSet::close() {
    // beforeClose runs while any edit is still pending, and that edit is then cancelled, not
    // posted; the field list stays until the next open.
    if (!isOpen()) return;
    if (beforeClose) beforeClose(*this);
    if (state_ != DataSetState::Browse) cancel();
    doClose();
    rows_.clear();
    buffer_.clear();
    cursor_ = -1;
    bof_ = eof_ = true;
    state_ = DataSetState::Inactive;
    notifyActive();
}

void DataSet::checkActive() const {
    if (!isOpen()) throw DataError("Набор данных закрыт");
}

// Fetches until row `index` exists or the source is done. Each request asks for at least
// kFetchChunk rows, or for the whole gap: with 10 rows cached and index 600, want is max(256, 591)
// = 591. doFetch returning false marks this chunk as the last, and an empty chunk also ends
// fetching, so a source that returns true but gives nothing cannot loop forever.
void DataSet::fetchTo(int index) {
    while (!allFetched_ && static_cast<int>(rows_.size()) <= index) {
        std::vector<std::vector<Value>> chunk;
        const int want = std::max(kFetchChunk, index + 1 - static_cast<int>(rows_.size()));
        if (!doFetch(chunk, want)) allFetched_ = true;
        // No reserve per chunk: growing to the exact size each time would copy the row table
        // once per chunk, quadratic over a large result.
        for (auto& values : chunk) {
            // Every fetched row must hold one value per field.
            assert(values.size() == fields_.size());
            rows_.push_back(Row{newId(), std::move(values)});
        }
        if (chunk.empty()) allFetched_ = true;
    }
}

void DataSet::fetchAll() {
    // INT32_MAX - 1 keeps index + 1 within int inside fetchTo.
    fetchTo(INT32_MAX - 1);
}

// Reads the next slice of a large result; the grid calls it between window messages.
int DataSet::fetchMore(int count) {
    // Returns how many rows were added, 0 once everything is fetched; count must be positive. With
    // 300 rows cached and count 100, it fetches up to row 399.
    checkActive();
    assert(count > 0);
    const int before = fetchedCount();
    fetchTo(before + count - 1);
    return fetchedCount() - before;
}

int DataSet::recordCount() {
    checkActive();
    fetchAll();
    return static_cast<int>(rows_.size());
}

// A set that is inserting is not empty, because the unposted row counts.
bool DataSet::isEmpty() {
    checkActive();
    fetchTo(0);
    return rows_.empty() && state_ != DataSetState::Insert;
}

void DataSet::setCursor(int row) {
    cursor_ = row;
}

// Moves to the first row; bof() becomes true.
void DataSet::first() {
    // A pending edit is posted first; if post throws, the cursor does not move.
    if (state_ != DataSetState::Browse) post();
    checkActive();
    fetchTo(0);
    setCursor(rows_.empty() ? -1 : 0);
    bof_ = true;
    eof_ = rows_.empty();
    notifyScrolled();
}

// Moves to the last row (fetching all); eof() becomes true.
void DataSet::last() {
    if (state_ != DataSetState::Browse) post();
    checkActive();
    fetchAll();
    setCursor(static_cast<int>(rows_.size()) - 1);
    eof_ = true;
    bof_ = rows_.empty();
    notifyScrolled();
}

void DataSet::next() {
    moveBy(1);
}
void DataSet::prior() {
    moveBy(-1);
}

// Moves the cursor by `distance` rows, stopping at either end (which sets bof/eof).
int DataSet::moveBy(int distance) {
    // Posts a pending edit, then clamps the target to the cached rows; only forward moves fetch,
    // and only up to the target. For example, with 5 rows all fetched, cursor 3 and distance 4,
    // the target 7 clamps to 4, eof is set and 1 is returned. A move that stays inside clears both
    // bof and eof.
    if (state_ != DataSetState::Browse) post();
    checkActive();
    // An empty cache with rows still to come gets one chunk before the empty check.
    if (rows_.empty() && !allFetched_) fetchTo(0);
    if (rows_.empty()) {
        bof_ = eof_ = true;
        return 0;
    }
    const int from = cursor_;
    long target = static_cast<long>(cursor_) + distance;
    if (distance > 0) fetchTo(static_cast<int>(std::min<long>(target, INT32_MAX - 1)));
    const long lastRow = static_cast<long>(rows_.size()) - 1;
    bof_ = eof_ = false;
    if (target > lastRow) {
        target = lastRow;
        eof_ = true;
    } else if (target < 0) {
        target = 0;
        bof_ = true;
    }
    setCursor(static_cast<int>(target));
    // Notifies only when the cursor actually moved; a move that is already at an end still sets
    // bof or eof.
    if (cursor_ != from) notifyScrolled();
    return cursor_ - from;
}

// Returns false, leaving the cursor where it was, for a negative row or for one past the last row
// after fetching up to it.
bool DataSet::moveTo(int row) {
    if (state_ != DataSetState::Browse) post();
    checkActive();
    if (row < 0) return false;
    fetchTo(row);
    if (row >= static_cast<int>(rows_.size())) return false;
    bof_ = eof_ = false;
    if (row != cursor_) {
        setCursor(row);
        notifyScrolled();
    }
    return true;
}

// During edit or insert the buffer is read rather than the row; with no current row, a shared null
// is returned.
const Value& DataSet::value(int f) const {
    static const Value kNull;
    assert(f >= 0 && f < fieldCount());
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        return buffer_[static_cast<size_t>(f)];
    }
    if (cursor_ < 0) return kNull;
    return rows_[static_cast<size_t>(cursor_)].values[static_cast<size_t>(f)];
}

const Value& DataSet::value(std::string_view name) const {
    return value(requireField(name));
}

// Reads the cached row directly, ignoring any edit buffer; the row must already be fetched.
const Value& DataSet::valueAt(int row, int f) const {
    assert(row >= 0 && row < fetchedCount() && f >= 0 && f < fieldCount());
    return rows_[static_cast<size_t>(row)].values[static_cast<size_t>(f)];
}

// Changes one field of the edit buffer; in browse mode it starts editing the row first.
void DataSet::setValue(int f, Value v) {
    // The index is checked before edit starts but the read-only flag after it, so a rejected write
    // in browse mode still leaves the set in Edit state.
    checkActive();
    if (f < 0 || f >= fieldCount()) throw DataError("Неверный номер поля");
    if (state_ == DataSetState::Browse) edit();
    if (fields_[static_cast<size_t>(f)].readOnly) {
        throw DataError("Поле " + fields_[static_cast<size_t>(f)].name + " только для чтения");
    }
    buffer_[static_cast<size_t>(f)] = std::move(v);
    if (onFieldChange) onFieldChange(*this, f);
    notifyRecord(f);
}

void DataSet::setValue(std::string_view name, Value v) {
    setValue(requireField(name), std::move(v));
}

// Stores a value as if it came from the source. In Edit it updates the buffer and the old values
// alike, so doPost sees no change for that field. The cached row is updated too, except while
// inserting, when the row does not exist yet.
void DataSet::setCachedValue(int f, Value v) {
    checkActive();
    if (f < 0 || f >= fieldCount()) throw DataError("Неверный номер поля");
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        buffer_[static_cast<size_t>(f)] = v;
        // Not a change of the user's: posting must not take it for one.
        if (state_ == DataSetState::Edit) oldValues_[static_cast<size_t>(f)] = v;
    }
    if (state_ != DataSetState::Insert && cursor_ >= 0)
        rows_[static_cast<size_t>(cursor_)].values[static_cast<size_t>(f)] = std::move(v);
    notifyRecord(f);
}

// Overwrites fields of the cached current row without calling doPost. It is ignored when there is
// no current row or an edit is pending, and -1 tells links the whole record changed.
void DataSet::replaceCurrentRow(const std::vector<std::pair<int, Value>>& values) {
    checkActive();
    if (cursor_ < 0 || state_ != DataSetState::Browse) return;
    auto& row = rows_[static_cast<size_t>(cursor_)].values;
    for (const auto& [f, v] : values) {
        assert(f >= 0 && f < fieldCount());
        row[static_cast<size_t>(f)] = v;
    }
    notifyRecord(-1);
}

// Null formats as empty text for every kind. Floats with decimals >= 0 use fixed notation, with
// !forEdit passed so display and edit text can differ; negative decimals use general notation.
std::string DataSet::formatValue(const FieldDef& f, const Value& v, bool forEdit) const {
    if (v.isNull()) return {};
    switch (f.kind) {
        case FieldKind::Integer:
            return std::to_string(v.toInt());
        case FieldKind::Float:
            return f.decimals >= 0 ? fs_->formatFixed(v.toDouble(), f.decimals, !forEdit)
                                   : fs_->formatGeneral(v.toDouble());
        case FieldKind::Date:
            return fs_->formatDate(v.toDate());
        case FieldKind::DateTime:
            return fs_->formatDateTime(v.toDateTime());
        case FieldKind::Boolean:
            return v.toBool() ? "да" : "нет";
        case FieldKind::Text:
        case FieldKind::Memo:
            return v.toText();
    }
    // Reached only for a kind value outside the cases listed.
    return v.toText();
}

std::string DataSet::displayText(int f) const {
    return formatValue(field(f), value(f), false);
}
std::string DataSet::displayTextAt(int row, int f) const {
    return formatValue(field(f), valueAt(row, f), false);
}
std::string DataSet::editText(int f) const {
    return formatValue(field(f), value(f), true);
}

// Only spaces are trimmed for parsing; error messages quote the text as typed, and Text and Memo
// keep it untrimmed. Empty text gives null for every kind except Text and Memo. Integers are
// parsed as doubles and must be whole and at most 9e15 in size, below 2^53 where doubles hold
// every integer exactly: "12.0" gives 12, while "12.5" throws.
Value DataSet::parseText(const FieldDef& f, std::string_view t) const {
    std::string_view trimmed = t;
    while (!trimmed.empty() && trimmed.front() == ' ')
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.remove_suffix(1);
    if (trimmed.empty() && f.kind != FieldKind::Text && f.kind != FieldKind::Memo) return Value();
    const std::string shown(t);
    switch (f.kind) {
        case FieldKind::Integer: {
            const auto d = fs_->parseNumber(trimmed);
            if (!d || *d != std::trunc(*d) || std::fabs(*d) > 9e15) {
                throw DataError("\"" + shown + "\" не является целым числом");
            }
            return Value(static_cast<int64_t>(*d));
        }
        case FieldKind::Float: {
            const auto d = fs_->parseNumber(trimmed);
            if (!d || !std::isfinite(*d)) throw DataError("\"" + shown + "\" не является числом");
            return Value(*d);
        }
        case FieldKind::Date: {
            const auto d = fs_->parseDate(trimmed);
            if (!d) throw DataError("\"" + shown + "\" не является датой");
            return Value(*d);
        }
        case FieldKind::DateTime: {
            const auto d = fs_->parseDateTime(trimmed);
            if (!d) throw DataError("\"" + shown + "\" не является датой и временем");
            return Value(*d);
        }
        case FieldKind::Boolean: {
            // Boolean words are accepted in any case, along with 1/0 and true/false.
            const std::string low = text::lowerUtf8(trimmed);
            if (low == "да" || low == "1" || low == "true") return Value(true);
            if (low == "нет" || low == "0" || low == "false") return Value(false);
            throw DataError("\"" + shown + "\" не является логическим значением");
        }
        case FieldKind::Text:
        case FieldKind::Memo:
            // The limit applies to Text only, and only when size is positive. Characters are
            // counted as bytes that are not UTF-8 continuation bytes, so "Имя" counts 3 though it
            // takes 6 bytes.
            if (f.size > 0 && f.kind == FieldKind::Text) {
                // Sizes count characters; the text is UTF-8.
                size_t chars = 0;
                for (unsigned char c : t)
                    chars += (c & 0xC0) != 0x80;
                if (chars > static_cast<size_t>(f.size)) {
                    throw DataError("Текст длиннее " + std::to_string(f.size) + " символов");
                }
            }
            return Value(std::string(t));
    }
    return Value(std::string(t));
}

// A parse failure throws before setValue, so neither the state nor the buffer changes.
void DataSet::setEditText(int f, std::string_view t) {
    setValue(f, parseText(field(f), t));
}

// Copies the current row into the edit buffer.
void DataSet::edit() {
    // Does nothing while already editing or inserting. The row is copied into both the buffer and
    // oldValues_, which post hands to doPost alongside the new values.
    checkActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    if (cursor_ < 0) throw DataError("Нет записи для редактирования");
    if (beforeEdit) beforeEdit(*this);
    buffer_ = rows_[static_cast<size_t>(cursor_)].values;
    oldValues_ = buffer_;
    state_ = DataSetState::Edit;
    notifyState();
    if (afterEdit) afterEdit(*this);
}

void DataSet::insert() {
    checkActive();
    if (state_ != DataSetState::Browse) post();
    if (beforeInsert) beforeInsert(*this);
    // The new row will go at the cursor's position when posted (0 when there are no rows), pushing
    // the current row down.
    insertAt_ = cursor_ < 0 ? 0 : cursor_;
    buffer_.assign(fields_.size(), Value());
    oldValues_ = buffer_;
    state_ = DataSetState::Insert;
    notifyState();
    if (afterInsert) afterInsert(*this);
}

void DataSet::append() {
    checkActive();
    if (state_ != DataSetState::Browse) post();
    // Fetches everything first so the new row goes after the true last row, not just after the
    // cached ones.
    fetchAll();
    if (beforeInsert) beforeInsert(*this);
    insertAt_ = static_cast<int>(rows_.size());
    buffer_.assign(fields_.size(), Value());
    oldValues_ = buffer_;
    state_ = DataSetState::Insert;
    notifyState();
    if (afterInsert) afterInsert(*this);
}

// Stores the edit buffer. On failure the state and the buffer stay as they were.
void DataSet::post() {
    // notifyUpdateData runs first so links copy typed text into the buffer. doPost gets a copy of
    // the buffer, so if doPost or beforePost throws, the buffer, the old values and the state stay
    // as they were.
    checkActive();
    if (state_ == DataSetState::Browse) return;
    notifyUpdateData();
    if (beforePost) beforePost(*this);
    std::vector<Value> values = buffer_;
    const bool inserting = state_ == DataSetState::Insert;
    doPost(inserting, values, oldValues_);
    const std::vector<Value> before = std::move(oldValues_);
    oldValues_.clear();
    const std::vector<Value> after = values;
    if (inserting) {
        // The insert position is clamped into the current row range before the row is added, and
        // the cursor goes to the new row.
        const int at = std::clamp(insertAt_, 0, static_cast<int>(rows_.size()));
        rows_.insert(rows_.begin() + at, Row{newId(), std::move(values)});
        setCursor(at);
    } else {
        rows_[static_cast<size_t>(cursor_)].values = std::move(values);
    }
    buffer_.clear();
    state_ = DataSetState::Browse;
    bof_ = eof_ = false;
    notifyState();
    notifyChanged();
    // Links are called over a copy of the list, so a link may attach or detach during the call.
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->rowPosted(*this, before, after);
    if (afterPost) afterPost(*this);
}

// The buffer is dropped and the row cache is untouched, so the cursor shows the stored row again;
// a set in Browse state is left alone.
void DataSet::cancel() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    if (beforeCancel) beforeCancel(*this);
    buffer_.clear();
    state_ = DataSetState::Browse;
    notifyState();
    notifyRecord(-1);
    if (afterCancel) afterCancel(*this);
}

// Deletes the current row through the implementation; the cursor stays at the same position
// (the next row), or on the new last row.
void DataSet::remove() {
    // Removing while inserting only cancels the unposted row. doDelete runs before the row leaves
    // the cache, so if it throws nothing is removed. fetchTo(cursor_) brings in the next uncached
    // row, so the cursor lands on it rather than stepping back. For example, with 3 rows all
    // fetched and cursor 2, the erase leaves 2 rows and the cursor moves to 1.
    checkActive();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DataSetState::Edit) cancel();
    if (cursor_ < 0) throw DataError("Нет записи для удаления");
    if (beforeDelete) beforeDelete(*this);
    doDelete(rows_[static_cast<size_t>(cursor_)].values);
    // The deleted values are moved out before the erase, to be handed to the links.
    const std::vector<Value> removed = std::move(rows_[static_cast<size_t>(cursor_)].values);
    rows_.erase(rows_.begin() + cursor_);
    fetchTo(cursor_);
    if (cursor_ >= static_cast<int>(rows_.size())) setCursor(static_cast<int>(rows_.size()) - 1);
    eof_ = rows_.empty();
    bof_ = rows_.empty();
    notifyChanged();
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->rowDeleted(*this, removed);
    if (afterDelete) afterDelete(*this);
}

Bookmark DataSet::bookmark() const {
    // The row's id, not its position, so a bookmark keeps pointing at the same row while others
    // are inserted or deleted around it.
    if (cursor_ < 0) return kNoBookmark;
    return rows_[static_cast<size_t>(cursor_)].id;
}

Bookmark DataSet::bookmarkAt(int row) const {
    if (row < 0 || row >= fetchedCount()) return kNoBookmark;
    return rows_[static_cast<size_t>(row)].id;
}

// A linear search over the cached rows only; a row not yet fetched is not found.
bool DataSet::bookmarkValid(Bookmark b) const {
    if (b == kNoBookmark) return false;
    return std::any_of(rows_.begin(), rows_.end(), [b](const Row& r) { return r.id == b; });
}

// The row index is found first, and moveTo then posts any pending edit before moving there.
bool DataSet::gotoBookmark(Bookmark b) {
    if (b == kNoBookmark) return false;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == b) return moveTo(static_cast<int>(i));
    }
    return false;
}

// Calls nest; each one needs a matching enableControls.
void DataSet::disableControls() {
    ++disableCount_;
}

// An unmatched call trips the assert, or is ignored when asserts are off. Only when the count
// returns to zero is one dataSetChanged sent, and only if some notification was held back.
void DataSet::enableControls() {
    assert(disableCount_ > 0);
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        notifyChanged();
    }
}

void DataSet::attach(DataLink* link) {
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void DataSet::detach(DataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

// Each notifier either reaches every link or, while controls are disabled, leaves one pending
// dataSetChanged for enableControls.
void DataSet::notifyChanged() {
    if (controlsDisabled()) {
        pendingChange_ = true;
        return;
    }
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->dataSetChanged(*this);
}

void DataSet::notifyScrolled() {
    if (controlsDisabled()) {
        pendingChange_ = true;
        return;
    }
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->scrolled(*this);
    // afterScroll is held back with the links while controls are disabled.
    if (afterScroll) afterScroll(*this);
}

// f is the changed field's index, or -1 for the whole record.
void DataSet::notifyRecord(int f) {
    if (controlsDisabled()) {
        pendingChange_ = true;
        return;
    }
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->recordChanged(*this, f);
}

void DataSet::notifyState() {
    if (controlsDisabled()) {
        pendingChange_ = true;
        return;
    }
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->stateChanged(*this);
}

// Typed input must reach the row whatever the controls' state, so this one is never held back.
void DataSet::notifyUpdateData() {
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->updateData(*this);
}

void DataSet::notifyActive() {
    if (controlsDisabled()) {
        pendingChange_ = true;
        return;
    }
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->activeChanged(*this);
}

MemoryDataSet::MemoryDataSet(std::vector<FieldDef> fields) : defs_(std::move(fields)) {}

MemoryDataSet::~MemoryDataSet() = default;

// Each open serves the rows from the start; a row of the wrong width fails the open with DataError
// before any row is served.
void MemoryDataSet::doOpen(std::vector<FieldDef>& fields) {
    fields = defs_;
    served_ = 0;
    for (const auto& r : initial_) {
        if (r.size() != defs_.size()) throw DataError("Число значений строки не равно числу полей");
    }
}

// Copies up to count rows from initial_, so a reopen serves them again; returns whether rows
// remain, which marks the last chunk for fetchTo.
bool MemoryDataSet::doFetch(std::vector<std::vector<Value>>& out, int count) {
    while (count-- > 0 && served_ < initial_.size())
        out.push_back(initial_[served_++]);
    return served_ < initial_.size();
}

}  // namespace zentra::data
