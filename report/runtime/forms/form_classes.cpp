// The registered component classes and the check that a form text names only them.
#include "form_classes.h"

#include <string>
#include <unordered_set>

#include "text/cp1251.h"

namespace kelvo::forms {

// The function-local static constexpr array lives for the whole program, so the returned reference
// never dangles. Its order is the registration order.
const std::array<std::string_view, kRegisteredClassCount>& registeredClasses() {
    static constexpr std::array<std::string_view, kRegisteredClassCount> kClasses = {
        "TGenForm",
        "TDataSelectDialog",
        "TDateTimeEdit",
        "TEdit",
        "TButton",
        "TEventButton",
        "TPageControl",
        "TTabSheet",
        "TLabel",
        "TComboBox",
        "TPanel",
        "TStringGrid",
        "TDrawGrid",
        "TToolBar",
        "TToolButton",
        "TActionList",
        "TAction",
        "TMainMenu",
        "TPopupMenu",
        "TMemo",
        "TCheckBox",
        "TRadioButton",
        "TListBox",
        "TScrollBar",
        "TGroupBox",
        "TRadioGroup",
        "TBitBtn",
        "TSpeedButton",
        "TMaskEdit",
        "TImage",
        "TShape",
        "TBevel",
        "TScrollBox",
        "TCheckListBox",
        "TSplitter",
        "TStaticText",
        "TControlBar",
        "TTabControl",
        "TImageList",
        "TRichEdit",
        "TTrackBar",
        "TProgressBar",
        "TUpDown",
        "THotKey",
        "TAnimate",
        "TDateTimePicker",
        "TMonthCalendar",
        "TTreeView",
        "TListView",
        "THeaderControl",
        "TStatusBar",
        "TCoolBar",
        "TPageScroller",
        "TTimer",
        "TPaintBox",
        "TOleContainer",
        "TDataSource",
        "TDBGrid",
        "TDBNavigator",
        "TDBText",
        "TDBEdit",
        "TDBMemo",
        "TDBImage",
        "TDBListBox",
        "TDBComboBox",
        "TDBCheckBox",
        "TDBRadioGroup",
        "TDBLookupListBox",
        "TDBLookupComboBox",
        "TDBRichEdit",
        "TDBCtrlGrid",
        "TOpenDialog",
        "TSaveDialog",
        "TOpenPictureDialog",
        "TSavePictureDialog",
        "TFontDialog",
        "TColorDialog",
        "TPrintDialog",
        "TPrinterSetupDialog",
        "TFindDialog",
        "TReplaceDialog",
        "TDBLookupList",
        "TDBLookupCombo",
        "TTabSet",
        "TOutline",
        "TTabbedNotebook",
        "TNotebook",
        "THeader",
        "TFileListBox",
        "TDirectoryListBox",
        "TDriveComboBox",
        "TFilterComboBox",
        "TGauge",
        "TColorGrid",
        "TSpinButton",
        "TSpinEdit",
        "TDirectoryOutline",
        "TCalendar",
    };
    // A list shorter than kRegisteredClassCount would still compile, with empty views filling the
    // tail slots. Checking the last slot catches that, and a longer list would not compile at all.
    static_assert(kClasses.back() == "TCalendar", "one class per slot, none missing");
    return kClasses;
}

// A linear scan with letter case ignored. It returns the registered spelling, so "tedit" gives
// "TEdit" and callers store one canonical form.
std::string_view registeredClass(std::string_view name) {
    for (std::string_view c : registeredClasses())
        if (zentra::text::equalsNoCase(c, name)) return c;
    return {};
}

namespace {

// Walks the tree depth first, each child before its own children, so the first offending object in
// text order is reported. Names are lowered with lowerCp1251 before insertion, so "Edit1" and
// "EDIT1" collide. Unnamed children skip the name check, and every error points at column 1 of the
// child's line.
void checkChildren(const FormObject& parent, std::unordered_set<std::string>& names) {
    for (const FormObject& child : parent.children) {
        if (registeredClass(child.className).empty()) {
            throw FormTextError("класс " + child.className + " не зарегистрирован (компонент " +
                                    (child.name.empty() ? std::string("без имени") : child.name) +
                                    ")",
                                child.line, 1);
        }
        if (!child.name.empty()) {
            if (!names.insert(zentra::text::lowerCp1251(child.name)).second)
                throw FormTextError("компонент с именем " + child.name + " уже есть", child.line,
                                    1);
        }
        checkChildren(child, names);
    }
}

}  // namespace

// The root's name is taken first, so a child reusing it is refused. The root's own class is never
// checked.
void checkFormComponents(const FormObject& root) {
    std::unordered_set<std::string> names;
    if (!root.name.empty()) names.insert(zentra::text::lowerCp1251(root.name));
    checkChildren(root, names);
}

}  // namespace kelvo::forms
