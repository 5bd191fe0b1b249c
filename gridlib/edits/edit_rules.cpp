/*
 * Holds the widget-free rules of the lookup edit for each EditType. They convert between stored
 * values, field texts and the text the edit shows, turn stored masks into Qt input masks and blank
 * texts, decide access, check the text on leaving, and compute painted text, button layout and
 * frame shade. A date-time goes into the edit through dateTimeForEdit and comes out through
 * dateTimeFromEdit, so its seconds are always written back as 00. All number and date formatting
 * goes through the FormatSettings passed in, and no function keeps state between calls.
 */
#include "edit_rules.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "dataset.h"

namespace zentra::edits {

namespace {

// Only the space character is stripped, not tabs or line breaks, and the result is an owning copy
// of what remains.
std::string trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return std::string(s);
}

// True when a masked text holds nothing but blanks and literals (no digit typed).
bool noDigits(std::string_view s) {
    // An empty text also counts as digit-free, so callers treat both an empty text and an
    // untouched mask like "  .  .    " as blank.
    return std::none_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Pads to at least two digits, for example 4 gives "04" and 12 gives "12".
std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// "dd.MM.yyyy (hh:mm)" of a date-time.
std::string shownDateTime(const text::DateTime& dt, const text::FormatSettings& fs) {
    // Seconds are not shown. For 1 Feb 2003 04:05:06, with a date format giving "01.02.2003" and
    // ':' as time separator, the result is "01.02.2003 (04:05)".
    return fs.formatDate(dt.date) + " (" + twoDigits(dt.hour()) + fs.timeSeparator +
           twoDigits(dt.minute()) + ")";
}

// A stored date-time text ("dd.MM.yyyy hh:mm:ss") as the edit shows it; texts that are no
// date-time are shown as they are.
std::string dateTimeForEdit(const std::string& value, const text::FormatSettings& fs) {
    // A blank stored value shows the blank date-time mask, for example "  .  .     (  :  )" with
    // '.' and ':' separators, so the masked edit starts with its literals in place.
    if (trimmed(value).empty()) return blankMaskText(kDateTimeMask, fs);
    // A text the settings cannot parse falls through and is shown unchanged.
    if (auto dt = fs.parseDateTime(trimmed(value))) return shownDateTime(*dt, fs);
    return value;
}

// "dd.MM.yyyy (hh:mm)" back to "dd.MM.yyyy hh:mm:00"; a blank time part counts as midnight.
std::string dateTimeFromEdit(const std::string& editText, const text::FormatSettings& fs) {
    // Without " (" the find gives npos, and substr(0, npos) takes the whole text as the date.
    const size_t open = editText.find(" (");
    std::string date = trimmed(editText.substr(0, open));
    std::string time;
    if (open != std::string::npos) {
        // The offset of 2 skips the space and the opening parenthesis; the closing one is dropped
        // on the next line if present.
        time = editText.substr(open + 2);
        if (!time.empty() && time.back() == ')') time.pop_back();
    }
    // A time part with no digit, or no time part at all, becomes midnight. For example "01.02.2003
    // (  :  )" gives "01.02.2003 00:00:00", while "01.02.2003 (04:05)" gives "01.02.2003
    // 04:05:00".
    if (noDigits(time)) time = std::string("00") + fs.timeSeparator + "00";
    // The seconds are always "00", whatever the stored value held before it was shown.
    return date + " " + trimmed(time) + fs.timeSeparator + "00";
}

}  // namespace

bool isPickListKind(EditType t) {
    return t == EditType::etPickList || t == EditType::etPickListDB;
}

bool isDateKind(EditType t) {
    return t == EditType::etDate || t == EditType::etDateTime;
}

// Five kinds get a button: both pick-list kinds, both date kinds and etSelectVoc.
bool hasSelectButton(EditType t) {
    return t != EditType::etText && t != EditType::etAmount;
}

// Every other kind gets an empty view, for which qtInputMask and blankMaskText both return an
// empty string.
std::string_view editMaskFor(EditType t) {
    if (t == EditType::etDate) return kDateMask;
    if (t == EditType::etDateTime) return kDateTimeMask;
    return {};
}

// The fields are split at ';'. With '.' and ':' separators, "!99/99/9999;1; " gives "00.00.0000;
// ".
std::string qtInputMask(std::string_view mask, const text::FormatSettings& fs) {
    if (mask.empty()) return {};
    // Fields: the mask, the "save literals" flag, the blank character.
    const size_t first = mask.find(';');
    std::string_view body = mask.substr(0, first);
    char blank = ' ';
    if (first != std::string_view::npos) {
        const size_t second = mask.find(';', first + 1);
        // The blank is the single character after the second ';'. It stays a space when there is
        // no second ';' or nothing follows it.
        if (second != std::string_view::npos && second + 1 < mask.size()) blank = mask[second + 1];
    }
    // A '!' is dropped only in first position; anywhere else it reaches the escaping branch below.
    if (!body.empty() && body.front() == '!') body.remove_prefix(1);
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // Both '0' and '9' become Qt's '0', so a position may be left blank while typing.
        if (c == '0' || c == '9') {
            out += '0';  // a digit or a blank: a half-typed date is caught on leaving
        } else if (c == '/') {
            out += fs.dateSeparator;
        } else if (c == ':') {
            out += fs.timeSeparator;
        } else if (c == '\\') {
            // A trailing backslash is dropped rather than emitted alone.
            if (i + 1 == body.size()) break;  // a lone escape at the end escapes nothing
            out += '\\';
            out += body[++i];
        } else if (std::string_view("AaNnXx9D0dHhBb#><!|[]{}").find(c) != std::string_view::npos) {
            out += '\\';  // a character Qt reads as a mask code stays a literal
            out += c;
        } else {
            out += c;
        }
    }
    // The output always ends with ';' and the blank whenever the mask is non-empty, which the fuzz
    // target checks.
    out += ';';
    out += blank;
    return out;
}

// Unlike qtInputMask, a backslash is copied as a literal rather than read as an escape. For
// kDateMask with '.' as separator the result is "  .  .    ", ten characters.
std::string blankMaskText(std::string_view mask, const text::FormatSettings& fs) {
    if (mask.empty()) return {};
    std::string_view body = mask.substr(0, mask.find(';'));
    if (!body.empty() && body.front() == '!') body.remove_prefix(1);
    std::string out;
    for (char c : body) {
        if (c == '0' || c == '9') {
            out += ' ';
        } else if (c == '/') {
            out += fs.dateSeparator;
        } else if (c == ':') {
            out += fs.timeSeparator;
        } else {
            out += c;
        }
    }
    return out;
}

// For pick lists the display text is looked up, and text matching no item yields an empty value.
// An etDate text with any digit is returned as typed, without parsing.
std::string valueOfEditText(EditType t, const std::string& editText, const grid::PickList& items,
                            const text::FormatSettings& fs) {
    switch (t) {
        case EditType::etPickList:
        case EditType::etPickListDB: {
            const int i = items.indexOfDisplayText(editText);
            return i < 0 ? std::string() : items.at(i).storeValue;
        }
        case EditType::etDate:
            return noDigits(editText) ? std::string() : editText;
        case EditType::etDateTime:
            return noDigits(editText) ? std::string() : dateTimeFromEdit(editText, fs);
        default:
            return editText;
    }
}

// Works in the opposite direction to valueOfEditText. A blank etDate value shows the blank date
// mask so the literals appear.
std::string editTextOfValue(EditType t, const std::string& value, const grid::PickList& items,
                            const text::FormatSettings& fs) {
    switch (t) {
        case EditType::etPickList:
        case EditType::etPickListDB:
            return items.displayFor(value);
        case EditType::etDateTime:
            return dateTimeForEdit(value, fs);
        case EditType::etDate:
            return trimmed(value).empty() ? blankMaskText(kDateMask, fs) : value;
        default:
            return value;
    }
}

// Differs from valueOfEditText in two cases: pick-list text matching no item stores "0" instead of
// an empty text, and a blank date of either kind gives nullopt, meaning Null.
std::optional<std::string> fieldTextOfEditText(EditType t, const std::string& editText,
                                               const grid::PickList& items,
                                               const text::FormatSettings& fs) {
    switch (t) {
        case EditType::etPickList:
        case EditType::etPickListDB: {
            const int i = items.indexOfDisplayText(editText);
            return i < 0 ? std::string("0") : items.at(i).storeValue;
        }
        case EditType::etDate:
            if (noDigits(editText)) return std::nullopt;
            return editText;
        case EditType::etDateTime:
            if (noDigits(editText)) return std::nullopt;
            return dateTimeFromEdit(editText, fs);
        default:
            return editText;
    }
}

// Pick-list kinds always show the display text for the field's edit text, whatever editForm is.
// Other kinds show the data set's display text unless editForm is set.
std::string editTextOfField(EditType t, const data::DataSet& ds, int field, bool editForm,
                            const grid::PickList& items) {
    // The bounds check runs only in builds where assert is active.
    assert(field >= 0 && field < ds.fieldCount());
    if (isPickListKind(t)) return items.displayFor(ds.editText(field));
    if (!editForm) return ds.displayText(field);
    const std::string text = ds.editText(field);
    if (t == EditType::etDateTime) return dateTimeForEdit(text, ds.formatSettings());
    // Here only an exactly empty text gets the blank mask, unlike editTextOfValue, which trims
    // first.
    if (t == EditType::etDate && text.empty()) return blankMaskText(kDateMask, ds.formatSettings());
    return text;
}

// When bound, etSelectVoc is always read-only and its button follows canEdit alone. Pick-list
// kinds need both canEdit and fieldCanModify. Other kinds get the button exactly when they are
// editable. For example, bound etText with canEdit true and fieldCanModify false gives readOnly
// true and the button disabled.
EditAccess editAccess(EditType t, bool bound, bool canEdit, bool fieldCanModify) {
    EditAccess a;
    const bool pick = isPickListKind(t);
    if (bound) {
        a.readOnly = !(t != EditType::etSelectVoc && canEdit && fieldCanModify);
        if (t == EditType::etSelectVoc) {
            a.selectEnabled = canEdit;
        } else if (pick) {
            a.selectEnabled = canEdit && fieldCanModify;
        } else {
            a.selectEnabled = !a.readOnly;
        }
    } else {
        // Unbound pick-list kinds are always read-only, so typing never changes them without a
        // choice from the list.
        a.readOnly = !(canEdit && !pick);
        // The ?: binds looser than ||, so this reads (pick or etSelectVoc) ? canEdit : !readOnly.
        a.selectEnabled = pick || t == EditType::etSelectVoc ? canEdit : !a.readOnly;
    }
    return a;
}

// Only etAmount, and etDate in the Client form, are checked; every other kind and form passes with
// nullopt.
std::optional<std::string> leaveError(EditType t, EditForm form, const std::string& editText,
                                      const text::FormatSettings& fs) {
    if (t == EditType::etAmount) {
        // The emptiness test uses trimmed text, but the number is parsed from the untrimmed text.
        if (trimmed(editText).empty() || fs.parseNumber(editText)) return std::nullopt;
        if (form == EditForm::ReportServer) {
            return "'" + editText + "' не является вещественным числом!";
        }
        return "Введенное значение <" + editText + "> не является вещественным числом!";
    }
    if (t == EditType::etDate && form == EditForm::Client) {
        // A date with no digit, such as the untouched mask, is accepted; it is stored as Null
        // later.
        if (noDigits(editText) || fs.parseDate(trimmed(editText))) return std::nullopt;
        return "Введенное значение <" + editText + "> не является датой!";
    }
    return std::nullopt;
}

std::string normalizedAmountText(const std::string& editText, const text::FormatSettings& fs) {
    // Text the settings cannot parse is returned unchanged. For example, "1234.75" with ',' as
    // decimal separator becomes "1234,75".
    if (!fs.parseNumber(editText)) return editText;
    std::string out = editText;
    std::replace(out.begin(), out.end(), '.', fs.decimalSeparator);
    return out;
}

std::string paintedText(EditType t, const std::string& editText, const std::string& passwordChar,
                        const text::FormatSettings& fs) {
    std::string shown = editText;
    if (t == EditType::etAmount)
        shown = fs.formatFixed(fs.parseNumber(editText).value_or(0), 2, true);
    if (passwordChar.empty()) return shown;
    std::string out;
    for (unsigned char c : shown) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped. For example,
        // "Метр" is 8 bytes but 4 lead bytes, so it paints 4 copies of passwordChar.
        if ((c & 0xC0) != 0x80) out += passwordChar;  // one per UTF-8 character
    }
    return out;
}

// Traced for width 120, height 20, etDate and find visible: buttonH is 18 and select is
// {101,1,18,18}. Find sits directly left of it at {83,1,18,18}, right is 80, and the edit is
// {2,2,78,16}. Without buttons the edit is {2,2,114,16}.
EditLayout layoutEdit(int width, int height, EditType t, bool findVisible) {
    EditLayout l;
    const int buttonH = std::max(0, height - 2);
    int leftmost = -1;
    if (hasSelectButton(t)) {
        l.select = {width - 1 - 18, 1, 18, buttonH};
        leftmost = l.select.x;
    }
    if (findVisible) {
        l.find = {(leftmost >= 0 ? leftmost : width - 1) - 18, 1, 18, buttonH};
        leftmost = l.find.x;
    }
    const int right = leftmost >= 0 ? leftmost - 3 : width - 4;
    // Both std::max calls keep widths and heights at 0 or more for very small controls.
    l.edit = {2, 2, std::max(0, right - 2), std::max(0, height - 4)};
    return l;
}

Rgb lightFrameShade(Rgb scrollBar, Rgb window, int bitsPerPixel) {
    if (bitsPerPixel <= 8) return window;
    // Each component is clamped separately. For example, (200,210,250) gives (224,234,255).
    return {std::min(scrollBar.r + 24, 255), std::min(scrollBar.g + 24, 255),
            std::min(scrollBar.b + 24, 255)};
}

}  // namespace zentra::edits
