// The value table of dialog components. Texts that are numbers read as numbers (decimal comma
// or point); numbers written into texts are written as FloatToStr writes them. Dates are
// TDATETIME values (days since 30.12.1899), their texts dd.mm.yyyy and hh:mm:ss.
//
// kind (classes)                        String           Integer/Double        Boolean
// Label Edit Memo Button Box Panel      text/caption     text as number        number <> 0
//   TabSheet (TLabel TEdit TMaskEdit      (memo: CR LF)  (set: number text)    (set: fails)
//   TMemo TButton TGroupBox TPanel ...)
// Check (TCheckBox TRadioButton)        "1"/"0"          1/0                   checked
// RadioGroup Combo List (TRadioGroup    entry text       ItemIndex (-1 none)   index >= 0
//   TComboBox TListBox TCheckListBox)     (set: choose)  (set: out of range    (set: fails)
//                                                          fails)
// Tabs (TPageControl)                   page's name      page index            a page shown
// Spin Slider Progress (TSpinEdit       number text      value (set: within    value <> 0
//   TTrackBar TScrollBar TProgressBar)                     the limits)         (set: 1/0)
// DateTime (TDateTimeEdit and picker)   Text (date or    TDATETIME (days, or   fails
//                                         time text)       day fraction)
// Calendar (TMonthCalendar TCalendar)   dd.mm.yyyy       day number            fails
// Lookup (TDataSelectDialog)            text shown       key of the result     chosen flag
//                                                          (set: fails)        (set: fails)
// None (inert placeholders)             fails            fails                 fails
// report/runtime/README.md gives the same table with every detail.
#include "component_values.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QGroupBox>

#include <cmath>
#include <stdexcept>

#include "data_select.h"
#include "text/format_settings.h"
#include "widgets.h"

namespace kelvo::dialogs {
namespace {

// Every error of the value table is raised here, as a std::runtime_error whose UTF-8 text starts
// with the component's name and class. Being [[noreturn]] lets a switch branch end in a call to it
// without a return value.
[[noreturn]] void fail(const Component& c, const std::string& what) {
    throw std::runtime_error("Компонент " + c.name + " (" + c.className + ") " + what);
}

template <typename T>
T* as(const Component& c) {
    if (!c.object) fail(c, "уже не существует");
    return static_cast<T*>(c.object.data());
}

// These are the kinds whose value is one text property. Their numbers are read by parsing that
// text and written by replacing it.
bool isTextKind(Kind k) {
    return k == Kind::Label || k == Kind::Edit || k == Kind::Memo || k == Kind::Button ||
           k == Kind::Box || k == Kind::Panel || k == Kind::TabSheet;
}

// The page widget's tab widget: pages live in a stacked widget inside it.
QTabWidget* tabsOf(QWidget* page) {
    // A page sits inside the stacked widget of a QTabWidget, not directly in it, so this walks up
    // every ancestor. When no QTabWidget is found, a TabSheet reads as empty text and a write to
    // it does nothing.
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget())
        if (auto* t = qobject_cast<QTabWidget*>(p)) return t;
    return nullptr;
}

QString textOf(const Component& c) {
    switch (c.kind) {
        case Kind::Label:
            return as<QLabel>(c)->text();
        case Kind::Edit:
            return as<QLineEdit>(c)->text();
        case Kind::Memo:
            // QPlainTextEdit keeps lines joined by \n, while the value table shows CR LF, so
            // "a\nb" reads as "a\r\nb". setTextOf removes the \r again.
            return as<QPlainTextEdit>(c)->toPlainText().replace(QLatin1Char('\n'),
                                                                QLatin1String("\r\n"));
        case Kind::Button:
            return as<QAbstractButton>(c)->text();
        case Kind::Box:
            return as<QGroupBox>(c)->title();
        case Kind::Panel:
            return as<PanelFrame>(c)->caption()->text();
        case Kind::TabSheet: {
            QWidget* page = as<QWidget>(c);
            QTabWidget* t = tabsOf(page);
            // A sheet's text is the caption on its tab, not the page's object name. Tabs
            // components, by contrast, use the object name.
            return t ? t->tabText(t->indexOf(page)) : QString();
        }
        default:
            return {};
    }
}

void setTextOf(Component& c, const QString& v) {
    switch (c.kind) {
        case Kind::Label:
            as<QLabel>(c)->setText(v);
            // After new text is set, the label is resized to fit it.
            as<QLabel>(c)->adjustSize();
            return;
        case Kind::Edit:
            as<QLineEdit>(c)->setText(v);
            return;
        case Kind::Memo:
            // Every \r is removed, so both CR LF and a lone CR turn into what QPlainTextEdit
            // keeps.
            as<QPlainTextEdit>(c)->setPlainText(QString(v).remove(QLatin1Char('\r')));
            return;
        case Kind::Button:
            as<QAbstractButton>(c)->setText(v);
            return;
        case Kind::Box:
            as<QGroupBox>(c)->setTitle(v);
            return;
        case Kind::Panel:
            as<PanelFrame>(c)->caption()->setText(v);
            return;
        case Kind::TabSheet: {
            QWidget* page = as<QWidget>(c);
            if (QTabWidget* t = tabsOf(page)) t->setTabText(t->indexOf(page), v);
            return;
        }
        default:
            return;
    }
}

// The index of an entry with exactly this text, or -1.
int indexOfText(const Component& c, const QString& text) {
    // The first matching entry wins. RadioGroup and List entries must equal the text exactly.
    switch (c.kind) {
        case Kind::RadioGroup: {
            auto* g = as<RadioGroupBox>(c);
            for (int i = 0; i < g->count(); ++i)
                if (g->itemText(i) == text) return i;
            return -1;
        }
        case Kind::Combo:
            return as<QComboBox>(c)->findText(text, Qt::MatchExactly);
        case Kind::List: {
            auto* l = as<QListWidget>(c);
            for (int i = 0; i < l->count(); ++i)
                if (l->item(i)->text() == text) return i;
            return -1;
        }
        case Kind::Tabs: {
            auto* t = as<QTabWidget>(c);
            for (int i = 0; i < t->count(); ++i)
                if (t->widget(i)->objectName().compare(text, Qt::CaseInsensitive) == 0) return i;
            return -1;
        }
        default:
            return -1;
    }
}

int countOf(const Component& c) {
    // Gives 0 for kinds without entries, so setIndexOf accepts only -1 for them.
    switch (c.kind) {
        case Kind::RadioGroup:
            return as<RadioGroupBox>(c)->count();
        case Kind::Combo:
            return as<QComboBox>(c)->count();
        case Kind::List:
            return as<QListWidget>(c)->count();
        case Kind::Tabs:
            return as<QTabWidget>(c)->count();
        default:
            return 0;
    }
}

int indexOf(const Component& c) {
    // -1 means that no entry is selected.
    switch (c.kind) {
        case Kind::RadioGroup:
            return as<RadioGroupBox>(c)->itemIndex();
        case Kind::Combo:
            return as<QComboBox>(c)->currentIndex();
        case Kind::List:
            return as<QListWidget>(c)->currentRow();
        case Kind::Tabs:
            return as<QTabWidget>(c)->currentIndex();
        default:
            return -1;
    }
}

void setIndexOf(Component& c, int i) {
    // Accepted indexes run from -1, which clears the selection, to count-1. A Tabs component must
    // show some page, so -1 fails for it. Example: a combo with 3 entries takes -1, 0, 1 or 2, and
    // 3 fails.
    if (i < -1 || i >= countOf(c) || (c.kind == Kind::Tabs && i < 0))
        fail(c, "не имеет элемента с номером " + std::to_string(i));
    switch (c.kind) {
        case Kind::RadioGroup:
            as<RadioGroupBox>(c)->setItemIndex(i);
            return;
        case Kind::Combo:
            as<QComboBox>(c)->setCurrentIndex(i);
            return;
        case Kind::List:
            as<QListWidget>(c)->setCurrentRow(i);
            return;
        case Kind::Tabs:
            as<QTabWidget>(c)->setCurrentIndex(i);
            return;
        default:
            return;
    }
}

bool isIndexKind(Kind k) {
    return k == Kind::RadioGroup || k == Kind::Combo || k == Kind::List || k == Kind::Tabs;
}

bool isNumberKind(Kind k) {
    return k == Kind::Spin || k == Kind::Slider || k == Kind::Progress;
}

int numberValue(const Component& c) {
    // The widget's current integer value, for the three number kinds. Any other kind gives 0.
    switch (c.kind) {
        case Kind::Spin:
            return as<QSpinBox>(c)->value();
        case Kind::Slider:
            return as<QAbstractSlider>(c)->value();
        case Kind::Progress:
            return as<QProgressBar>(c)->value();
        default:
            return 0;
    }
}

void setNumberValue(Component& c, double v) {
    // NaN and infinities fail before rounding. llround then rounds halves away from zero, so 2.5
    // becomes 3 and -2.5 becomes -3.
    if (!std::isfinite(v)) fail(c, "не принимает это число");
    const long long n = std::llround(v);
    // Stays 0..0 for non-number kinds, but this function is reached only for number kinds.
    int lo = 0, hi = 0;
    switch (c.kind) {
        case Kind::Spin:
            lo = as<QSpinBox>(c)->minimum();
            hi = as<QSpinBox>(c)->maximum();
            break;
        case Kind::Slider:
            lo = as<QAbstractSlider>(c)->minimum();
            hi = as<QAbstractSlider>(c)->maximum();
            break;
        case Kind::Progress:
            lo = as<QProgressBar>(c)->minimum();
            hi = as<QProgressBar>(c)->maximum();
            break;
        default:
            break;
    }
    // The check uses the rounded long long, before the int cast, and fails rather than clamping.
    // Example: a spin with limits 0..10 takes 10.4 as 10, while 10.6 becomes 11 and fails.
    if (n < lo || n > hi)
        fail(c, "принимает числа от " + std::to_string(lo) + " до " + std::to_string(hi));
    switch (c.kind) {
        case Kind::Spin:
            as<QSpinBox>(c)->setValue(static_cast<int>(n));
            return;
        case Kind::Slider:
            as<QAbstractSlider>(c)->setValue(static_cast<int>(n));
            return;
        case Kind::Progress:
            as<QProgressBar>(c)->setValue(static_cast<int>(n));
            return;
        default:
            return;
    }
}

QDate epoch() {
    // Day 0 of a TDATETIME value.
    return QDate(1899, 12, 30);
}

// The TDATETIME value of a date or time component.
double daysOf(const Component& c) {
    // Gives whole days since the epoch for a Calendar or a date edit. Example: 01.01.1900 gives 2.
    // A time edit gives only the fraction of the day, so 18:00:00 gives 0.75.
    if (c.kind == Kind::Calendar)
        return static_cast<double>(epoch().daysTo(as<QCalendarWidget>(c)->selectedDate()));
    auto* d = as<TDateTimeEdit>(c);
    if (d->timeKind()) return d->time().msecsSinceStartOfDay() / 86400000.0;
    return static_cast<double>(epoch().daysTo(d->date()));
}

void setDays(Component& c, double days) {
    // Non-finite values and values outside these limits fail before any date is built.
    if (!std::isfinite(days) || days < -693593 || days > 2958465)
        fail(c, "не принимает это значение даты");
    // floor takes the whole-day part, also for negative values. For example, -0.5 gives day -1,
    // which is 29.12.1899.
    const QDate date = epoch().addDays(static_cast<qint64>(std::floor(days)));
    if (c.kind == Kind::Calendar) {
        as<QCalendarWidget>(c)->setSelectedDate(date);
        return;
    }
    auto* d = as<TDateTimeEdit>(c);
    // A time edit uses only the fraction: 2.75 gives 0.75 of a day, which is 64800000 ms, or
    // 18:00:00. The % folds a fraction that rounds up to a full day back to 00:00:00. A date edit
    // ignores the fraction.
    if (d->timeKind()) {
        const double frac = days - std::floor(days);
        d->setTime(
            QTime(0, 0).addMSecs(static_cast<int>(std::llround(frac * 86400000.0)) % 86400000));
    } else {
        d->setDate(date);
    }
}

QString numberText(double v) {
    // Numbers written into texts use a comma as the decimal separator.
    return QString::fromStdString(zentra::text::generalNumber(v, ','));
}

double parsedNumber(const Component& c, const QString& text) {
    // The text is parsed with the Russian format settings. Text that does not parse fails, and the
    // error quotes it.
    const auto n = zentra::text::FormatSettings::russian().parseNumber(text.toStdString());
    if (!n) fail(c, "содержит «" + text.toStdString() + "», а это не число");
    return *n;
}

[[noreturn]] void noValue(const Component& c, const char* sort) {
    fail(c, std::string("не имеет значения ") + sort);
}

}  // namespace

QString readString(const Component& c) {
    // The kinds are tested in a fixed order: text kinds, then index kinds (entry text, empty when
    // none is selected), then number kinds, then the rest one by one.
    if (isTextKind(c.kind)) return textOf(c);
    if (isIndexKind(c.kind)) {
        // QComboBox::currentText gives the edit text of an editable combo, which may match no
        // entry (see writeString).
        if (c.kind == Kind::Combo) return as<QComboBox>(c)->currentText();
        if (c.kind == Kind::Tabs) {
            QWidget* page = as<QTabWidget>(c)->currentWidget();
            // Gives the page's object name, which is the same name writeString looks up, so a read
            // value can be written back.
            return page ? page->objectName() : QString();
        }
        if (c.kind == Kind::List) {
            QListWidgetItem* item = as<QListWidget>(c)->currentItem();
            return item ? item->text() : QString();
        }
        auto* g = as<RadioGroupBox>(c);
        return g->itemText(g->itemIndex());
    }
    // Number kinds give the integer value as decimal text, for example "42".
    if (isNumberKind(c.kind)) return QString::number(numberValue(c));
    switch (c.kind) {
        case Kind::Check:
            return as<QAbstractButton>(c)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        case Kind::DateTime:
            return as<TDateTimeEdit>(c)->text();
        case Kind::Calendar:
            // In Qt's format, MM is the month; mm would be minutes.
            return as<QCalendarWidget>(c)->selectedDate().toString(QStringLiteral("dd.MM.yyyy"));
        case Kind::Lookup:
            return as<TDataSelectDialog>(c)->text();
        default:
            noValue(c, "(это неактивный компонент)");
    }
}

double readDouble(const Component& c) {
    // Surrounding spaces are trimmed before parsing. Text that is not a number throws rather than
    // giving 0.
    if (isTextKind(c.kind)) return parsedNumber(c, textOf(c).trimmed());
    if (isIndexKind(c.kind)) return indexOf(c);
    if (isNumberKind(c.kind)) return numberValue(c);
    switch (c.kind) {
        case Kind::Check:
            return as<QAbstractButton>(c)->isChecked() ? 1 : 0;
        case Kind::DateTime:
        case Kind::Calendar:
            return daysOf(c);
        case Kind::Lookup: {
            // The key: the leading whole number of the driver's result text, 0 when none.
            const std::string& r = as<TDataSelectDialog>(c)->resultText();
            char* end = nullptr;
            // strtoll skips leading spaces and reads an optional sign and digits. "123;x" gives
            // 123. "x" and "" give 0, because end stays at the start when no digit is read.
            const long long key = std::strtoll(r.c_str(), &end, 10);
            return end == r.c_str() ? 0.0 : static_cast<double>(key);
        }
        default:
            noValue(c, "(это неактивный компонент)");
    }
}

int readInteger(const Component& c) {
    // The value is truncated toward zero. Only text kinds fail on a fraction, so "2,5" in an edit
    // fails, but a time edit at 12:00:00 (0.5) reads as 0.
    const double v = readDouble(c);
    const double t = std::trunc(v);
    if (isTextKind(c.kind) && t != v) fail(c, "содержит дробное число, а не целое");
    // The range is checked before the cast, so a value outside Integer fails instead of being
    // cast.
    if (t < -2147483648.0 || t > 2147483647.0) fail(c, "содержит число вне пределов Integer");
    return static_cast<int>(t);
}

bool readBoolean(const Component& c) {
    // Check and Lookup have their own flags. Date and time kinds have no Boolean and fail.
    switch (c.kind) {
        case Kind::Check:
            return as<QAbstractButton>(c)->isChecked();
        case Kind::Lookup:
            return as<TDataSelectDialog>(c)->chosen();
        case Kind::DateTime:
        case Kind::Calendar:
            noValue(c, "типа Boolean");
        default:
            break;
    }
    // Any selected entry is true, index 0 included. What is left reads as number <> 0, so a text
    // that is not a number throws.
    if (isIndexKind(c.kind)) return indexOf(c) >= 0;
    return readDouble(c) != 0;
}

void writeString(Component& c, const QString& v) {
    // Index kinds first try an entry with exactly this text.
    if (isTextKind(c.kind)) return setTextOf(c, v);
    if (isIndexKind(c.kind)) {
        const int i = indexOfText(c, v);
        if (i >= 0) return setIndexOf(c, i);
        // An editable combo takes any text. setCurrentIndex(-1) clears the edit text, so it must
        // run before setEditText, or the new text would be erased.
        auto* combo = c.kind == Kind::Combo ? as<QComboBox>(c) : nullptr;
        if (combo && combo->isEditable()) {
            combo->setCurrentIndex(-1);
            combo->setEditText(v);
            return;
        }
        // An empty text clears the selection, except on Tabs, where a page must stay shown.
        if (v.isEmpty() && c.kind != Kind::Tabs) return setIndexOf(c, -1);
        fail(c, "не имеет элемента «" + v.toStdString() + "»");
    }
    // The text is parsed, then rounded and range-checked like a number, so "7,0" sets 7.
    if (isNumberKind(c.kind)) return setNumberValue(c, parsedNumber(c, v.trimmed()));
    switch (c.kind) {
        case Kind::Check: {
            // After trimming and lower-casing, "1", "true" and "да" check the box; "0", "false",
            // "нет" and empty text uncheck it. Any other text fails.
            const QString t = v.trimmed().toLower();
            if (t == QLatin1String("1") || t == QLatin1String("true") || t == QStringLiteral("да"))
                return as<QAbstractButton>(c)->setChecked(true);
            if (t == QLatin1String("0") || t == QLatin1String("false") ||
                t == QStringLiteral("нет") || t.isEmpty())
                return as<QAbstractButton>(c)->setChecked(false);
            fail(c, "ждёт 1 или 0, а не «" + v.toStdString() + "»");
        }
        case Kind::DateTime:
            // TDateTimeEdit::setText reports whether it accepted the text. The message says "time"
            // or "date" according to the edit's kind.
            if (!as<TDateTimeEdit>(c)->setText(v))
                fail(c, "не принимает «" + v.toStdString() + "»: это не " +
                            (as<TDateTimeEdit>(c)->timeKind() ? "время" : "дата"));
            return;
        case Kind::Calendar: {
            // A TDateTimeEdit not placed in any window serves only to parse the text. Only its
            // date() is then selected in the calendar.
            TDateTimeEdit probe;
            if (!probe.setText(v)) fail(c, "не принимает «" + v.toStdString() + "»: это не дата");
            as<QCalendarWidget>(c)->setSelectedDate(probe.date());
            return;
        }
        case Kind::Lookup:
            // Only the shown text changes here. The result key and the chosen flag keep their
            // earlier values.
            as<TDataSelectDialog>(c)->setText(v);
            return;
        default:
            noValue(c, "(это неактивный компонент)");
    }
}

void writeDouble(Component& c, double v) {
    // A text kind gets the number as text, for example 2.5 becomes "2,5".
    if (isTextKind(c.kind)) return setTextOf(c, numberText(v));
    if (isIndexKind(c.kind)) {
        // An index must be a whole number. The ±1e9 limit keeps the int cast defined, and
        // setIndexOf then checks the entry range, so 2.0 selects entry 2 and 2.5 fails.
        if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 1e9)
            fail(c, "ждёт номер элемента");
        return setIndexOf(c, static_cast<int>(v));
    }
    if (isNumberKind(c.kind)) return setNumberValue(c, v);
    switch (c.kind) {
        case Kind::Check:
            return as<QAbstractButton>(c)->setChecked(v != 0);
        case Kind::DateTime:
        case Kind::Calendar:
            return setDays(c, v);
        case Kind::Lookup:
            fail(c, "принимает только текст");
        default:
            noValue(c, "(это неактивный компонент)");
    }
}

void writeInteger(Component& c, int v) {
    // Every int converts to double exactly, so this is the double write.
    writeDouble(c, v);
}

void writeBoolean(Component& c, bool v) {
    // Only Check and number kinds take a Boolean. A number kind gets 1 or 0, which must lie within
    // its limits, so a slider limited to 5..10 rejects true.
    if (c.kind == Kind::Check || isNumberKind(c.kind)) return writeDouble(c, v ? 1 : 0);
    noValue(c, "типа Boolean");
}

}  // namespace kelvo::dialogs
