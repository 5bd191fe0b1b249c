// The edit's rules without a widget: the value of each kind, the field round trips, the CanEdit
// matrix, the checks on leaving, masks, the painted text, layout and the frame shade.
#include <gtest/gtest.h>

#include "dataset.h"
#include "edit_rules.h"

using namespace zentra;
using namespace zentra::edits;
using zentra::data::FieldDef;
using zentra::data::FieldKind;
using zentra::data::MemoryDataSet;
using zentra::data::Value;

namespace {

// The Russian settings every case here uses, with dd.mm.yyyy dates, a comma as the decimal
// separator and grouped thousands in painted amounts, as the expectations below show.
const text::FormatSettings& ru() {
    return text::FormatSettings::russian();
}

// Three items, each given as store value, display text and pick-list text; the edit shows and
// matches the display text, so "Метр" maps to store value "2".
grid::PickList units() {
    return {{"1", "Штука", "Штука (шт.)"}, {"2", "Метр", "Метр (м)"}, {"3", "Литр", "Литр (л)"}};
}

}  // namespace

// Edit text to value: a pick list needs an exact display-text match, a date-time gains zero
// seconds, a blank time after a date gives midnight, and a fully blank mask gives an empty value;
// plain text keeps its trailing space.
TEST(EditText, ValueOfEachKind) {
    struct Case {
        EditType type;
        std::string editText, value;
    } cases[] = {
        {EditType::etText, "abc ", "abc "},
        {EditType::etPickList, "Метр", "2"},
        {EditType::etPickList, "Мет", ""},  // no item shows this text
        {EditType::etPickListDB, "Литр", "3"},
        {EditType::etDate, "01.02.2003", "01.02.2003"},
        {EditType::etDate, "  .  .    ", ""},
        {EditType::etDateTime, "01.02.2003 (04:05)", "01.02.2003 04:05:00"},
        {EditType::etDateTime, "  .  .     (  :  )", ""},
        {EditType::etDateTime, "01.02.2003 (  :  )", "01.02.2003 00:00:00"},
        {EditType::etAmount, "1234,5", "1234,5"},
        {EditType::etSelectVoc, "Иванов", "Иванов"},
    };
    const grid::PickList items = units();
    for (const Case& c : cases) {
        EXPECT_EQ(valueOfEditText(c.type, c.editText, items, ru()), c.value) << c.editText;
    }
}

// The opposite direction: seconds are dropped from a date-time, an empty value shows the blank
// mask of its kind, and a store value no item has shows empty.
TEST(EditText, EditTextOfEachKind) {
    struct Case {
        EditType type;
        std::string value, editText;
    } cases[] = {
        {EditType::etPickList, "3", "Литр"},
        {EditType::etPickList, "9", ""},  // an unmatched value shows nothing
        {EditType::etDateTime, "01.02.2003 04:05:06", "01.02.2003 (04:05)"},
        {EditType::etDateTime, "", "  .  .     (  :  )"},
        {EditType::etDate, "", "  .  .    "},
        {EditType::etDate, "31.12.2026", "31.12.2026"},
        {EditType::etText, "x", "x"},
    };
    const grid::PickList items = units();
    for (const Case& c : cases) {
        EXPECT_EQ(editTextOfValue(c.type, c.value, items, ru()), c.editText) << c.value;
    }
}

TEST(EditText, FieldRoundTrips) {
    // Three fields: a date-time, a ten-character text holding a pick-list store value, and a date
    // left Null.
    MemoryDataSet ds({FieldDef{"WHEN", "", FieldKind::DateTime},
                      FieldDef{"UNIT", "", FieldKind::Text, 10},
                      FieldDef{"DAY", "", FieldKind::Date}});
    // The time part is in milliseconds: ((4 × 60 + 5) × 60 + 6) × 1000 = 14706000, that is
    // 04:05:06 on 1 February 2003.
    ds.setInitialRows(
        {{Value(text::DateTime{text::Date::fromYmd(2003, 2, 1), ((4 * 60 + 5) * 60 + 6) * 1000}),
          Value("7"), Value()}});
    ds.open();
    const grid::PickList items = units();
    // The date-time shows hours and minutes and is written back without its seconds.
    const std::string shown = editTextOfField(EditType::etDateTime, ds, 0, true, items);
    EXPECT_EQ(shown, "01.02.2003 (04:05)");
    ds.edit();
    // fieldTextOfEditText returns an optional that is empty for Null, so it is dereferenced only
    // where the mask is filled.
    ds.setEditText(0, *fieldTextOfEditText(EditType::etDateTime, shown, items, ru()));
    EXPECT_EQ(ds.editText(0), "01.02.2003 04:05:00");
    // A stored value no item has shows empty; an unmatched text is stored as "0".
    EXPECT_EQ(editTextOfField(EditType::etPickList, ds, 1, true, items), "");
    EXPECT_EQ(fieldTextOfEditText(EditType::etPickList, "Ведро", items, ru()), "0");
    EXPECT_EQ(fieldTextOfEditText(EditType::etPickList, "Метр", items, ru()), "2");
    // Blank date masks are Null.
    EXPECT_FALSE(fieldTextOfEditText(EditType::etDate, "  .  .    ", items, ru()));
    EXPECT_FALSE(fieldTextOfEditText(EditType::etDateTime, "  .  .     (  :  )", items, ru()));
    // The Null third field shows the blank date mask rather than an empty string.
    EXPECT_EQ(editTextOfField(EditType::etDate, ds, 2, true, items), "  .  .    ");
}

// Read-only and select-button state per kind. Bound text, date and pick lists are writable only
// when both the edit and the field allow it. A bound etSelectVoc is always read-only, but its
// button follows canEdit alone. Unbound edits go by canEdit alone, except that an unbound pick
// list stays read-only and changes only through its button.
TEST(EditAccess, CanEditMatrix) {
    struct Case {
        EditType type;
        bool bound, canEdit, fieldCanModify;
        bool readOnly, selectEnabled;
    } cases[] = {
        // bound
        {EditType::etText, true, true, true, false, true},  // no button, but Enter writes
        {EditType::etText, true, true, false, true, false},
        {EditType::etText, true, false, true, true, false},
        {EditType::etDate, true, true, true, false, true},
        {EditType::etDate, true, true, false, true, false},
        {EditType::etSelectVoc, true, true, true, true, true},
        {EditType::etSelectVoc, true, true, false, true, true},
        {EditType::etSelectVoc, true, false, true, true, false},
        {EditType::etPickList, true, true, true, false, true},
        {EditType::etPickList, true, true, false, true, false},
        {EditType::etPickListDB, true, false, true, true, false},
        // unbound
        {EditType::etText, false, true, false, false, true},
        {EditType::etDate, false, true, false, false, true},
        {EditType::etDate, false, false, false, true, false},
        {EditType::etPickList, false, true, false, true, true},
        {EditType::etPickList, false, false, false, true, false},
        {EditType::etSelectVoc, false, true, false, false, true},
        {EditType::etSelectVoc, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        const EditAccess a = editAccess(c.type, c.bound, c.canEdit, c.fieldCanModify);
        // The type as a number and the three flags are streamed with a failure so the failing row
        // of the table can be found.
        EXPECT_EQ(a.readOnly, c.readOnly)
            << static_cast<int>(c.type) << c.bound << c.canEdit << c.fieldCanModify;
        EXPECT_EQ(a.selectEnabled, c.selectEnabled)
            << static_cast<int>(c.type) << c.bound << c.canEdit << c.fieldCanModify;
    }
}

// Checks on leaving the edit. An amount may use a comma or a point and may be empty. A date must
// be real and either full or wholly blank. The wording of the error differs by form, the
// report-server form skips the date check, and text is never checked.
TEST(LeaveCheck, AmountsAndDates) {
    struct Case {
        EditType type;
        EditForm form;
        std::string text;
        std::optional<std::string> error;
    } cases[] = {
        {EditType::etAmount, EditForm::Client, "1234,50", std::nullopt},
        {EditType::etAmount, EditForm::Client, "1234.50",
         std::nullopt},  // a point is a separator too
        {EditType::etAmount, EditForm::Client, "", std::nullopt},
        {EditType::etAmount, EditForm::Client, "12a",
         "Введенное значение <12a> не является вещественным числом!"},
        {EditType::etAmount, EditForm::ReportServer, "12a",
         "'12a' не является вещественным числом!"},
        {EditType::etDate, EditForm::Client, "31.02.2026",
         "Введенное значение <31.02.2026> не является датой!"},
        {EditType::etDate, EditForm::Client, "12.05.    ",
         "Введенное значение <12.05.    > не является датой!"},
        {EditType::etDate, EditForm::Client, "28.02.2026", std::nullopt},
        {EditType::etDate, EditForm::Client, "  .  .    ", std::nullopt},
        {EditType::etDate, EditForm::ReportServer, "31.02.2026", std::nullopt},  // no date check
        {EditType::etText, EditForm::Client, "31.02.2026", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leaveError(c.type, c.form, c.text, ru()), c.error) << c.text;
    }
}

TEST(LeaveCheck, AmountWithPointShownWithSettingsSeparator) {
    // A point becomes the settings' separator only when the text then parses; under point settings
    // "1234,5" is no number and is returned as it came.
    EXPECT_EQ(normalizedAmountText("1234.5", ru()), "1234,5");
    EXPECT_EQ(normalizedAmountText("1234,5", ru()), "1234,5");
    text::FormatSettings point;
    point.decimalSeparator = '.';
    EXPECT_EQ(normalizedAmountText("1234,5", point), "1234,5");  // not a number there: untouched
    // An amount paints with two decimals and a thousands separator; empty or unparseable text
    // paints as zero.
    EXPECT_EQ(paintedText(EditType::etAmount, "1234.5", "", ru()),
              "1\xC2\xA0"
              "234,50");
    EXPECT_EQ(paintedText(EditType::etAmount, "", "", ru()), "0,00");
    EXPECT_EQ(paintedText(EditType::etAmount, "xyz", "", ru()), "0,00");
    // With a password character each character is masked, so a six-letter word of twelve UTF-8
    // bytes gives six stars.
    EXPECT_EQ(paintedText(EditType::etText, "Пароль", "*", ru()), "******");
}

// Source masks become Qt input masks: each 9 turns into Qt's 0, the date separator comes from the
// settings, and the blank character follows the last semicolon. A space is supplied when the
// source gives none, while an empty mask stays empty.
TEST(EditMask, DateMasksTranslated) {
    EXPECT_EQ(qtInputMask(kDateMask, ru()), "00.00.0000; ");
    EXPECT_EQ(qtInputMask(kDateTimeMask, ru()), "00.00.0000 (00:00); ");
    EXPECT_EQ(blankMaskText(kDateMask, ru()), "  .  .    ");
    EXPECT_EQ(blankMaskText(kDateTimeMask, ru()), "  .  .     (  :  )");
    EXPECT_EQ(qtInputMask("", ru()), "");
    // Letters Qt would read as mask codes stay literals; the blank character is kept.
    EXPECT_EQ(qtInputMask("99 h;0;_", ru()), "00 \\h;_");
    EXPECT_EQ(qtInputMask("99\\", ru()), "00; ");  // a trailing escape is dropped
    text::FormatSettings slash;
    slash.dateSeparator = '/';
    EXPECT_EQ(qtInputMask(kDateMask, slash), "00/00/0000; ");
}

// With a 120 × 20 edit the right button slot starts at 120 − 1 − 18 = 101. A find button beside a
// select button sits one slot left, at 101 − 18 = 83. The inner edit runs from x = 2 to three
// pixels before the leftmost button, so it is 83 − 3 − 2 = 78 wide there, and 114 wide with no
// button.
TEST(EditLayout, ButtonsAndInnerEdit) {
    // 120 × 20 with the select button: button 18 wide 1 pixel inside the right edge.
    EditLayout l = layoutEdit(120, 20, EditType::etDate, false);
    EXPECT_EQ(l.select, (Box{101, 1, 18, 18}));
    EXPECT_EQ(l.find.w, 0);
    EXPECT_EQ(l.edit, (Box{2, 2, 96, 16}));  // reaches 3 pixels before the button
    l = layoutEdit(120, 20, EditType::etSelectVoc, true);
    EXPECT_EQ(l.find, (Box{83, 1, 18, 18}));
    EXPECT_EQ(l.edit.w, 83 - 3 - 2);
    l = layoutEdit(120, 20, EditType::etText, false);
    EXPECT_EQ(l.select.w, 0);
    EXPECT_EQ(l.edit, (Box{2, 2, 114, 16}));
    l = layoutEdit(120, 20, EditType::etAmount, true);  // find button alone at the right edge
    EXPECT_EQ(l.find, (Box{101, 1, 18, 18}));
}

// Each component of the shade is held at or below the matching component of the second colour; in
// the last case that cap lies below every lightened component, so the result is the cap itself.
TEST(FrameShade, ScrollBarColourLightenedAndClamped) {
    EXPECT_EQ(lightFrameShade({200, 100, 0}, {255, 255, 255}, 32), (Rgb{224, 124, 24}));
    // A light theme: components near white stay at 255 instead of wrapping to dark.
    EXPECT_EQ(lightFrameShade({240, 250, 232}, {255, 255, 255}, 24), (Rgb{255, 255, 255}));
    EXPECT_EQ(lightFrameShade({240, 250, 232}, {1, 2, 3}, 8), (Rgb{1, 2, 3}));
}
