// The report dialog window and its closing button, with the record of every component built
// from the form text, by which scripts find values by component name.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <string>
#include <vector>

namespace kelvo::dialogs {

// The window's result; the script library declares constants of the same names and values.
enum TDoOnClick { doNone = 0, doClose = 1, doYes_Close = 2, doNo_Close = 3, doCancel_Close = 4 };

// The kind of widget a component became; its value is read and written by kind
// (component_values.cpp holds the table). None: an inert placeholder, without a value.
enum class Kind {
    None,
    Label,       // QLabel: the caption
    Edit,        // QLineEdit
    Memo,        // QPlainTextEdit
    Button,      // QAbstractButton that is not checkable: the caption
    Check,       // QCheckBox, QRadioButton
    RadioGroup,  // RadioGroupBox
    Combo,       // QComboBox
    List,        // QListWidget
    Spin,        // QSpinBox
    DateTime,    // TDateTimeEdit
    Calendar,    // QCalendarWidget
    Slider,      // QAbstractSlider (track bar, scroll bar)
    Progress,    // QProgressBar
    Lookup,      // TDataSelectDialog
    Box,         // QGroupBox: the caption
    Panel,       // PanelFrame: the caption
    Tabs,        // QTabWidget: the page shown
    TabSheet,    // a page of a QTabWidget: its tab's caption
};

struct Component {
    std::string name;       // as written in the form text
    std::string className;  // the registered spelling
    Kind kind = Kind::None;
    QPointer<QObject> object;  // null for components without a window of their own
};

// A push button that stores its DoOnClick in the window's result when clicked.
class TEventButton : public QPushButton {
  public:
    using QPushButton::QPushButton;
    TDoOnClick DoOnClick = doNone;
};

class TGenForm : public QDialog {
  public:
    explicit TGenForm(QWidget* parent = nullptr);

    TDoOnClick result() const { return result_; }
    std::vector<Component>& components() { return components_; }
    // The component of that name (letter case ignored), or null.
    Component* find(std::string_view name);

  protected:
    // Hands the click of every TEventButton to the window, each time it is shown.
    void showEvent(QShowEvent* event) override;

  private:
    void eventButtonClicked(TEventButton* button);

    TDoOnClick result_ = doNone;
    std::vector<Component> components_;
};

}  // namespace kelvo::dialogs
