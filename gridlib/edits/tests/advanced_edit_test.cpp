// TAdvancedEdit driven offscreen: the checks on leaving keep the focus, the typing filter keeps
// the focus in the edit, the drop-downs write the field, the keys move the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "advanced_edit.h"
#include "error_report.h"
#include "pick_list_popup.h"
#include "popup_calendar.h"

using namespace zentra;
using namespace zentra::edits;
using zentra::data::FieldDef;
using zentra::data::FieldKind;
using zentra::data::MemoryDataSet;
using zentra::data::Value;

namespace {

// Types a text as key presses; QTest's own helper takes ASCII only.
void typeText(QWidget* w, const QString& text) {
    // Each character goes out as a press and a release carrying Key_unknown and the character as
    // text, so non-ASCII letters such as Cyrillic arrive as typed text.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Builds one record, a form with a line edit before and after the control so focus moves can be
// checked, and an error sink that sorts the reported exceptions.
class EditOnForm : public ::testing::Test {
  protected:
    void SetUp() override {
        ds = std::make_unique<MemoryDataSet>(std::vector<FieldDef>{
            FieldDef{"NAME", "", FieldKind::Text, 20}, FieldDef{"UNIT", "", FieldKind::Integer},
            FieldDef{"DAY", "", FieldKind::Date}, FieldDef{"SUM", "", FieldKind::Float, 0, 2}});
        // The single record is NAME "Гвозди", UNIT 2, DAY 1 Dec 2026 and SUM 12.5; the tests below
        // start from these values.
        ds->setInitialRows(
            {{Value("Гвозди"), Value(2), Value(text::Date::fromYmd(2026, 12, 1)), Value(12.5)}});
        ds->open();
        form = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(form.get());
        before = new QLineEdit(form.get());
        ed = new TAdvancedEdit(form.get());
        after = new QLineEdit(form.get());
        lay->addWidget(before);
        lay->addWidget(ed);
        lay->addWidget(after);
        // EUserException is caught first, so the leaving messages land in userErrors and only
        // other exceptions land in otherErrors.
        ed->setErrorSink([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const gridlib::EUserException& ex) {
                userErrors.push_back(ex.what());
            } catch (const std::exception& ex) {
                otherErrors.push_back(ex.what());
            }
        });
        form->resize(300, 120);
        form->show();
        form->activateWindow();
        // The form is shown and activated before any test runs, so the setFocus calls in the
        // helpers take effect.
        QApplication::processEvents();
    }
    void TearDown() override {
        form.reset();
        ds.reset();
    }
    void focusEdit() {
        ed->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // Focus is set on the control, but the assertion checks the inner line edit, which is
        // where typing goes.
        ASSERT_TRUE(ed->inner()->hasFocus());
    }
    void leaveEdit() {
        after->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // The second round delivers the events posted while the first handled the loss of focus.
        QApplication::processEvents();
    }
    void bind(EditType t, const char* field) {
        // The type is set before the field, so the edit reads the field with its final kind.
        ed->setEditType(t);
        ed->setDataField(ds.get(), field);
    }

    std::unique_ptr<MemoryDataSet> ds;
    std::unique_ptr<QWidget> form;
    QLineEdit *before, *after;
    TAdvancedEdit* ed;
    std::vector<std::string> userErrors, otherErrors;
};

// Six items whose store values are "1" to "6". UNIT 2 shows as "Метр", and three texts start with
// "М".
grid::PickList units() {
    return {{"1", "Штука", "Штука"}, {"2", "Метр", "Метр"},   {"3", "Литр", "Литр"},
            {"4", "Мешок", "Мешок"}, {"5", "Моток", "Моток"}, {"6", "Рулон", "Рулон"}};
}

}  // namespace

TEST_F(EditOnForm, ShowsFieldOnlyWhileFocusedEditVisible) {
    bind(EditType::etText, "NAME");
    // The inner edit stays hidden until focused, yet text() already reads the bound field.
    EXPECT_FALSE(ed->inner()->isVisible());
    EXPECT_EQ(ed->text(), QStringLiteral("Гвозди"));
    focusEdit();
    EXPECT_TRUE(ed->inner()->isVisible());
    EXPECT_EQ(ds->state(), data::DataSetState::Edit);  // bound and CanEdit: edit state on entry
    EXPECT_EQ(ed->inner()->maxLength(), 20);           // from the field's size
    typeText(ed->inner(), QStringLiteral("Шурупы"));
    leaveEdit();
    EXPECT_FALSE(ed->inner()->isVisible());
    EXPECT_EQ(ds->editText(0), "Шурупы");
    EXPECT_TRUE(userErrors.empty());
}

TEST_F(EditOnForm, LeavingWithThirtyFirstFebruaryKeepsFocusAndField) {
    bind(EditType::etDate, "DAY");
    focusEdit();
    EXPECT_EQ(ed->editText(), QStringLiteral("01.12.2026"));
    ed->inner()->selectAll();
    ed->inner()->setCursorPosition(0);
    // Typing starts at position 0 and passes over the mask literals, giving "31.02.2026", which
    // the settings reject as a date.
    typeText(ed->inner(), QStringLiteral("31022026"));
    EXPECT_EQ(ed->editText(), QStringLiteral("31.02.2026"));
    leaveEdit();
    ASSERT_EQ(userErrors.size(), 1u);
    EXPECT_EQ(userErrors[0], "Введенное значение <31.02.2026> не является датой!");
    EXPECT_TRUE(ed->inner()->hasFocus());
    // The rejected text is replaced by the field's text and fully selected, and the field keeps 1
    // Dec.
    EXPECT_EQ(ed->editText(), QStringLiteral("01.12.2026"));  // the field's text put back
    EXPECT_EQ(ed->inner()->selectedText(), ed->inner()->text());
    EXPECT_EQ(ds->value(2).toDate(), text::Date::fromYmd(2026, 12, 1));
}

TEST_F(EditOnForm, BlankDateStoresNull) {
    bind(EditType::etDate, "DAY");
    focusEdit();
    ed->inner()->selectAll();
    // Deleting everything leaves only the mask literals, which contain no digit, so the field
    // becomes Null and text() is empty.
    QTest::keyClick(ed->inner(), Qt::Key_Delete);
    leaveEdit();
    EXPECT_TRUE(userErrors.empty());
    EXPECT_TRUE(ds->value(2).isNull());
    EXPECT_EQ(ed->text(), QString());
}

TEST_F(EditOnForm, AmountAcceptsPointAndRefusesText) {
    bind(EditType::etAmount, "SUM");
    focusEdit();
    ed->inner()->selectAll();
    typeText(ed->inner(), QStringLiteral("1234.75"));
    leaveEdit();
    EXPECT_TRUE(userErrors.empty());
    EXPECT_DOUBLE_EQ(ds->value(3).toDouble(), 1234.75);
    // The value was typed with a point and is shown with the decimal comma.
    EXPECT_EQ(ed->editText(), QStringLiteral("1234,75"));
    focusEdit();
    ed->inner()->selectAll();
    typeText(ed->inner(), QStringLiteral("12р"));
    leaveEdit();
    ASSERT_EQ(userErrors.size(), 1u);
    EXPECT_EQ(userErrors[0], "Введенное значение <12р> не является вещественным числом!");
    EXPECT_TRUE(ed->inner()->hasFocus());
    // The refused "12р" is replaced by the last accepted text, and the field keeps 1234.75.
    EXPECT_EQ(ed->editText(), QStringLiteral("1234,75"));
    EXPECT_DOUBLE_EQ(ds->value(3).toDouble(), 1234.75);
}

TEST_F(EditOnForm, UnboundAmountRestoresTextOnEntryInReportServerForm) {
    auto* old = new TAdvancedEdit(form.get(), edits::EditForm::ReportServer);
    form->layout()->addWidget(old);
    std::vector<std::string> errors;
    old->setErrorSink([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            errors.push_back(ex.what());
        }
    });
    old->setEditType(EditType::etAmount);
    old->setText(QStringLiteral("5"));
    old->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    old->inner()->selectAll();
    typeText(old->inner(), QStringLiteral("x1"));
    leaveEdit();
    ASSERT_EQ(errors.size(), 1u);
    // The ReportServer form reports the number error in its own wording, and the control keeps the
    // focus.
    EXPECT_EQ(errors[0], "'x1' не является вещественным числом!");
    EXPECT_EQ(old->text(), QStringLiteral("5"));
    EXPECT_TRUE(old->inner()->hasFocus());
}

TEST_F(EditOnForm, TypingTwoLettersFiltersCaseBlindAndKeepsFocus) {
    ed->pickList() = units();
    bind(EditType::etPickList, "UNIT");
    EXPECT_EQ(ed->text(), QStringLiteral("2"));
    focusEdit();
    EXPECT_EQ(ed->editText(), QStringLiteral("Метр"));
    ed->inner()->selectAll();
    // Lower-case "мо" still finds "Моток" because both sides are folded; the popup opens while the
    // focus stays in the edit.
    typeText(ed->inner(), QStringLiteral("мо"));
    auto* popup = ed->pickListPopup();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(ed->inner()->hasFocus());
    ASSERT_EQ(popup->list()->count(), 1);
    EXPECT_EQ(popup->list()->item(0)->text(), QStringLiteral("Моток"));
    QTest::keyClick(ed->inner(), Qt::Key_Backspace);  // "м": Метр, Мешок, Моток
    ASSERT_TRUE(ed->pickListPopup());
    EXPECT_EQ(ed->pickListPopup()->list()->count(), 3);
    // Down moves the focus into the list, on its first entry; Enter chooses it.
    QTest::keyClick(ed->inner(), Qt::Key_Down);
    popup = ed->pickListPopup();
    ASSERT_TRUE(popup);
    QApplication::processEvents();
    EXPECT_TRUE(popup->list()->hasFocus());
    EXPECT_EQ(popup->list()->currentRow(), 0);
    QTest::keyClick(popup->list(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(ed->editText(), QStringLiteral("Метр"));
    // Choosing "Метр" writes its store value "2" into UNIT.
    EXPECT_EQ(ds->editText(1), "2");
    typeText(ed->inner(), QStringLiteral("x"));  // filters to nothing: no popup
    EXPECT_FALSE(ed->pickListPopup() && ed->pickListPopup()->isVisible());
}

TEST_F(EditOnForm, LeavingUnchosenFilterTextKeepsValue) {
    ed->pickList() = units();
    bind(EditType::etPickList, "UNIT");
    focusEdit();
    ed->inner()->selectAll();
    typeText(ed->inner(), QStringLiteral("Ру"));
    ASSERT_TRUE(ed->pickListPopup());
    leaveEdit();
    EXPECT_EQ(ed->editText(), QStringLiteral("Метр"));
    // Typed text that was never chosen would give "0" if written, but the field keeps 2 and the
    // field's display text comes back.
    EXPECT_EQ(ds->editText(1), "2");  // not "0"
    EXPECT_FALSE(ed->pickListPopup());
}

TEST_F(EditOnForm, PickListDataSetLoadedAndChosenFromDropDown) {
    MemoryDataSet groups(
        {FieldDef{"ID", "", FieldKind::Integer}, FieldDef{"NAME", "", FieldKind::Text, 40}});
    groups.setInitialRows({{Value(2), Value("Метр")}, {Value(6), Value("Рулон")}});
    ed->pickListDataSet.dataSet = &groups;
    bind(EditType::etPickListDB, "UNIT");
    // The items are loaded when the field is bound, and the data set is closed again right after.
    EXPECT_EQ(ed->editText(), QStringLiteral("Метр"));  // shown before anything reads Text
    EXPECT_FALSE(groups.isOpen());
    focusEdit();
    QTest::keyClick(ed->inner(), Qt::Key_Down, Qt::AltModifier);
    auto* popup = ed->pickListPopup();
    ASSERT_TRUE(popup);
    EXPECT_FALSE(groups.isOpen());
    ASSERT_EQ(popup->list()->count(), 2);
    popup->list()->setCurrentRow(1);
    popup->chooseSelected();
    QApplication::processEvents();
    EXPECT_EQ(ds->editText(1), "6");
    // Row 1 is "Рулон", whose store value is 6.
    EXPECT_EQ(ed->text(), QStringLiteral("6"));
}

TEST_F(EditOnForm, CalendarDropDownPutsChosenDate) {
    bind(EditType::etDate, "DAY");
    int changes = 0;
    ed->onChange = [&] { ++changes; };
    focusEdit();
    ed->selectButton()->click();
    auto* cal = ed->calendar();
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->selectedDate(), text::Date::fromYmd(2026, 12, 1));
    EXPECT_EQ(cal->captionText(), QStringLiteral("Декабрь, 2026"));
    // Right moves the selection from 1 Dec to 2 Dec, and Return chooses it; onChange runs once.
    QTest::keyClick(cal->grid(), Qt::Key_Right);
    QTest::keyClick(cal->grid(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(ed->editText(), QStringLiteral("02.12.2026"));
    EXPECT_EQ(changes, 1);
    form->activateWindow();  // the window manager's part once the popup is gone
    QApplication::processEvents();
    EXPECT_TRUE(ed->inner()->hasFocus());
    EXPECT_TRUE(ed->inner()->isVisible());
    leaveEdit();
    // The chosen date reaches the field only when the focus leaves the edit.
    EXPECT_EQ(ds->value(2).toDate(), text::Date::fromYmd(2026, 12, 2));
}

TEST_F(EditOnForm, EnterDownUpMoveFocus) {
    bind(EditType::etText, "NAME");
    focusEdit();
    QTest::keyClick(ed->inner(), Qt::Key_Up);
    QApplication::processEvents();
    // Up moves to the previous control; Return and Down below move to the next.
    EXPECT_TRUE(before->hasFocus());
    focusEdit();
    QTest::keyClick(ed->inner(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(after->hasFocus());
    focusEdit();
    QTest::keyClick(ed->inner(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_TRUE(after->hasFocus());
    // Shift+Tab out of the inner edit goes before the control, not back into it.
    focusEdit();
    QTest::keyClick(ed->inner(), Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_TRUE(before->hasFocus());
}

TEST_F(EditOnForm, SelectVocCallsHostOnF2AndIsReadOnly) {
    bind(EditType::etSelectVoc, "NAME");
    int clicks = 0;
    ed->onSelectClick = [&] { ++clicks; };
    focusEdit();
    // The kind is always read-only when bound. F2 and Alt+Down each call the host, so clicks
    // reaches 2.
    EXPECT_TRUE(ed->inner()->isReadOnly());
    QTest::keyClick(ed->inner(), Qt::Key_F2);
    QTest::keyClick(ed->inner(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(clicks, 2);
    ed->setCanEdit(false);
    QTest::keyClick(ed->inner(), Qt::Key_F2);
    // With CanEdit off, F2 no longer calls the host and the select button is disabled.
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(ed->selectButton()->isEnabled());
}

TEST_F(EditOnForm, DateTimeRoundTripDropsSeconds) {
    MemoryDataSet stamps({FieldDef{"AT", "", FieldKind::DateTime}});
    stamps.setInitialRows(
        {{Value(text::DateTime{text::Date::fromYmd(2003, 2, 1), ((4 * 60 + 5) * 60 + 6) * 1000})}});
    stamps.open();
    ed->setEditType(EditType::etDateTime);
    ed->setDataField(&stamps, "AT");
    EXPECT_EQ(ed->editText(), QStringLiteral("01.02.2003 (04:05)"));
    EXPECT_EQ(ed->text(), QStringLiteral("01.02.2003 04:05:00"));
    focusEdit();
    leaveEdit();
    ed->setDataField(nullptr, {});
    // Focusing and leaving writes the shown text back, so the 6 seconds become 00. The field is
    // unbound before the check.
    EXPECT_EQ(stamps.editText(0), "01.02.2003 04:05:00");
}

TEST_F(EditOnForm, PaintsRedBorderWhenEmptyAndRoundedCorners) {
    ed->setEditType(EditType::etText);
    ed->notEmpty = true;
    ed->resize(120, 20);
    QImage img = ed->grab().toImage();
    // notEmpty with an empty text paints the top border red at its middle pixel.
    EXPECT_EQ(img.pixelColor(60, 0).rgb(), QColor(Qt::red).rgb());
    ed->setText(QStringLiteral("x"));
    ed->roundRectColor = QColor(0, 0, 255);
    img = ed->grab().toImage();
    EXPECT_EQ(img.pixelColor(60, 0).rgb(), ed->borderColor.rgb());
    // A round-rect colour that differs from the border colour fills the corner pixels, here blue
    // at (0,0), (1,1) and (119,19).
    EXPECT_EQ(img.pixelColor(0, 0).rgb(), QColor(0, 0, 255).rgb());
    EXPECT_EQ(img.pixelColor(1, 1).rgb(), QColor(0, 0, 255).rgb());
    EXPECT_EQ(img.pixelColor(119, 19).rgb(), QColor(0, 0, 255).rgb());
    // Equal to the border colour: square corners.
    ed->roundRectColor = ed->borderColor;
    img = ed->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 0).rgb(), ed->borderColor.rgb());
}

TEST_F(EditOnForm, UnreadablePickListReportedOnceUntilNextDropDown) {
    MemoryDataSet groups(
        {FieldDef{"CODE", "", FieldKind::Integer}, FieldDef{"NAME", "", FieldKind::Text, 40}});
    // Without an "ID" field the load fails on every try.
    ed->pickListDataSet.dataSet = &groups;  // no "ID" field to store
    bind(EditType::etPickListDB, "UNIT");
    ds->edit();  // the record changes twice: the edit shows it again each time
    ds->setValue("UNIT", Value(3));
    ds->cancel();
    // The record changes twice but the failure is reported once, and the data set is closed again
    // after the failed load.
    ASSERT_EQ(otherErrors.size(), 1u);
    EXPECT_FALSE(groups.isOpen());
    focusEdit();
    QTest::keyClick(ed->inner(), Qt::Key_Down, Qt::AltModifier);
    // Opening the drop-down retries the load and reports the failure a second time.
    EXPECT_EQ(otherErrors.size(), 2u);
    EXPECT_FALSE(groups.isOpen());
}
