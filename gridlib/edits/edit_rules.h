// The advanced lookup edit without its widget: how each kind turns the text in the edit into its
// value and back, what may be edited, the checks on leaving, the edit masks, the layout and the
// colours of its frame. Texts are UTF-8, numbers and dates go through FormatSettings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pick_list.h"
#include "text/format_settings.h"

namespace zentra::data {
class DataSet;
}

namespace zentra::edits {

enum class EditType { etText, etPickList, etPickListDB, etDate, etDateTime, etAmount, etSelectVoc };

// The client's edit, or the earlier form carried by the report server: no rounded corners, its
// own amount message, no date check and the typed pick-list text kept on leaving.
enum class EditForm { Client, ReportServer };

bool isPickListKind(EditType t);
bool isDateKind(EditType t);
// Every kind but plain text and amounts has a select button.
bool hasSelectButton(EditType t);

// The two masks of the date kinds, in the notation the forms store them in.
inline constexpr std::string_view kDateMask = "!99/99/9999;1; ";
inline constexpr std::string_view kDateTimeMask = "!99/99/9999 (99:99);1; ";
// The mask of a kind; empty for the kinds without one.
std::string_view editMaskFor(EditType t);

// Translates a stored edit mask ("!99/99/9999;1; ") into a Qt input mask ("99.99.9999; "): '0'
// and '9' become digits, '/' and ':' the separators of the settings, other characters literals;
// the leading "!" and the "save literals" field are dropped, the last field is the blank.
std::string qtInputMask(std::string_view mask, const text::FormatSettings& fs);
// The text an empty masked edit shows ("  .  .    "); empty without a mask.
std::string blankMaskText(std::string_view mask, const text::FormatSettings& fs);

// Value of the edit text, as `Text` reads it.
std::string valueOfEditText(EditType t, const std::string& editText, const grid::PickList& items,
                            const text::FormatSettings& fs);
// The edit text that shows a value, as writing `Text` sets it.
std::string editTextOfValue(EditType t, const std::string& value, const grid::PickList& items,
                            const text::FormatSettings& fs);

// What the edit writes into its field: the field's edit text, or nullopt for Null.
std::optional<std::string> fieldTextOfEditText(EditType t, const std::string& editText,
                                               const grid::PickList& items,
                                               const text::FormatSettings& fs);
// What the edit shows of its field; `editForm` when the field's edit text is to be shown (the
// control is focused, the field can be modified or the kind is a date kind).
std::string editTextOfField(EditType t, const data::DataSet& ds, int field, bool editForm,
                            const grid::PickList& items);

// The CanEdit matrix: whether the edit is read-only and the select (and find) button enabled.
struct EditAccess {
    bool readOnly = false;
    bool selectEnabled = false;
};
EditAccess editAccess(EditType t, bool bound, bool canEdit, bool fieldCanModify);

// The check on leaving: the user's message for an amount that is no number or a date that is no
// date, nullopt when the text may stay. An empty amount is accepted (no value).
std::optional<std::string> leaveError(EditType t, EditForm form, const std::string& editText,
                                      const text::FormatSettings& fs);
// An accepted amount typed with a point shows the settings' decimal separator.
std::string normalizedAmountText(const std::string& editText, const text::FormatSettings& fs);

// The text painted while the edit is hidden: amounts as "#,##0.00" (0 for an empty or invalid
// text), every character replaced by `passwordChar` when one is set.
std::string paintedText(EditType t, const std::string& editText, const std::string& passwordChar,
                        const text::FormatSettings& fs);

// Case conversion of typed text (CharCase).
enum class CharCase { ecNormal, ecUpperCase, ecLowerCase };

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
};
struct EditLayout {
    Box select, find, edit;  // w == 0 for an absent button
};
// Places the buttons at the right edge and the inner edit left of them.
EditLayout layoutEdit(int width, int height, EditType t, bool findVisible);

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
// The light inner frame of the 3-D look: the window colour on displays of 8 bits per pixel or
// fewer, else the scroll-bar colour lightened by 24 per component, each at most 255.
Rgb lightFrameShade(Rgb scrollBar, Rgb window, int bitsPerPixel);

}  // namespace zentra::edits
