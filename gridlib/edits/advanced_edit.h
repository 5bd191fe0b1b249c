// TAdvancedEdit: the single-line edit of the forms. It paints its value itself and places a
// borderless (masked) line edit over itself only while it has the focus. It edits plain text,
// picks from a list (given or loaded from a data set; typing filters the list), edits dates and
// date-times with the popup calendar and amounts shown as "#,##0.00", and offers a select
// button for a host's lookup and an optional find button. The rules live in edit_rules.h.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

#include "dataset.h"
#include "edit_rules.h"
#include "pick_list_popup.h"
#include "pick_list_source.h"
#include "popup_calendar.h"

class QLineEdit;
class QToolButton;

namespace zentra::edits {

class InnerEdit;

class TAdvancedEdit : public QWidget, public data::DataLink {
    Q_OBJECT

  public:
    explicit TAdvancedEdit(QWidget* parent = nullptr, EditForm form = EditForm::Client);
    ~TAdvancedEdit() override;

    EditType editType() const { return type_; }
    void setEditType(EditType t);
    EditForm form() const { return form_; }

    // The value of the kind (see edit_rules.h); writing it never runs the change handling.
    QString text() const;
    void setText(const QString& value);
    // What the inner edit holds (the full masked text for the date kinds).
    QString editText() const;

    // Binding to a field; a null data set unbinds.
    void setDataField(data::DataSet* ds, const std::string& fieldName);
    data::DataSet* dataSet() const { return ds_; }

    grid::PickList& pickList() { return pickList_; }
    PickListDataSet pickListDataSet;

    bool canEdit() const { return canEdit_; }
    void setCanEdit(bool v);
    bool notEmpty = false;  // Options: aeNotEmpty
    void setMaxLength(int n);
    int maxLength() const { return maxLength_; }
    CharCase charCase = CharCase::ecNormal;
    void setPasswordChar(const QString& c);
    void setAlignment(Qt::Alignment a);
    Qt::Alignment alignment() const { return alignment_; }
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    bool flat() const { return flat_; }
    void setFlat(bool v);
    QColor borderColor, roundRectColor;  // both the button shadow by default
    void setSelectBtnHint(const QString& hint);
    bool visibleFindBtn() const { return findVisible_; }
    void setVisibleFindBtn(bool v);
    QString tagString;

    std::function<void()> onChange, onSelectClick, onFindClick;
    // Where the user's errors go (the messages on leaving, failed writes to the field); the
    // application passes them to its error reporter.
    void setErrorSink(std::function<void(std::exception_ptr)> sink) {
        errorSink_ = std::move(sink);
    }

    // Parts, for hosts and tests.
    QLineEdit* inner() const;
    QToolButton* selectButton() const { return selectBtn_; }
    QToolButton* findButton() const { return findBtn_; }
    popups::PickListPopup* pickListPopup() const { return pickPopup_; }
    popups::AdvancedCalendar* calendar() const { return calendar_; }
    bool readOnly() const { return access_.readOnly; }

    // The drop-down of the kind (pick list, calendar), as the select button and Alt+Down open it.
    void dropDown();

    // DataLink
    void activeChanged(data::DataSet&) override { fromField(); }
    void dataSetChanged(data::DataSet&) override { fromField(); }
    void scrolled(data::DataSet&) override { fromField(); }
    void recordChanged(data::DataSet&, int field) override;
    void stateChanged(data::DataSet&) override { updateAccess(); }
    void updateData(data::DataSet&) override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;

  private:
    friend class InnerEdit;
    const text::FormatSettings& fs() const;
    void applyKind();
    void relayout();
    void updateAccess();
    void setEditTextQuietly(const QString& t);
    void fromField();
    void toField();
    bool fieldCanModify() const;
    void enter();
    bool leave();  // false when the focus stays
    void textEdited(const QString& t);
    void changed();
    void showFilteredPopup(const QString& typed);
    void openPickList(const QStringList& items, bool byTyping, const QString& current);
    void pickChosen(const QString& pickText);
    void openCalendar();
    void selectClicked();
    void findClicked();
    bool editKey(QKeyEvent* e);  // true when the key was used up
    void moveFocus(bool next);
    void report(std::exception_ptr e);
    // Loads the items of etPickListDB when the list is empty; a failure is reported, not thrown.
    void ensureItems() const;
    void ensureEditState();

    EditType type_ = EditType::etText;
    EditForm form_;
    mutable grid::PickList pickList_;  // etPickListDB loads it when read
    data::DataSet* ds_ = nullptr;
    std::string fieldName_;
    int field_ = -1;
    bool canEdit_ = true;
    int maxLength_ = 0;
    QString passwordChar_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QColor color_;
    bool flat_ = true;
    bool findVisible_ = false;
    EditAccess access_;
    InnerEdit* edit_;
    QToolButton* selectBtn_;
    QToolButton* findBtn_;
    QPointer<popups::PickListPopup> pickPopup_;
    QPointer<popups::AdvancedCalendar> calendar_;
    bool chosenInPopup_ = false;
    bool popupUsed_ = false;  // a pick-list popup was opened since entering
    bool writing_ = false;    // the control is writing its field
    std::unique_ptr<PickListFilter> filter_;
    mutable bool itemsFailed_ = false;  // loading the etPickListDB items failed
    QString enterText_;                 // Text when the control was entered
    QString enterEditText_;     // what the edit showed then, put back after a refused amount
    bool settingText_ = false;  // the control itself is setting the text
    bool keepingFocus_ = false;
    std::function<void(std::exception_ptr)> errorSink_;
};

}  // namespace zentra::edits
