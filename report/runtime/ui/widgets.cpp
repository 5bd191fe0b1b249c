// Widgets of the dialog kit: the date/time picker with its text, the radio group, the panel.
#include "widgets.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

namespace kelvo::dialogs {

// Starts as a date picker (setTimeKind(false) gives the date format and the calendar popup)
// showing the current date and time.
TDateTimeEdit::TDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent) {
    setTimeKind(false);
    setDateTime(QDateTime::currentDateTime());
}

// Display format and popup follow the kind: only the date picker gets a calendar.
void TDateTimeEdit::setTimeKind(bool time) {
    timeKind_ = time;
    setDisplayFormat(time ? QStringLiteral("HH:mm:ss") : QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(!time);
}

// Uses fixed formats matching the display formats, so the text does not depend on the locale.
QString TDateTimeEdit::text() const {
    return timeKind_ ? time().toString(QStringLiteral("HH:mm:ss"))
                     : date().toString(QStringLiteral("dd.MM.yyyy"));
}

// Formats are tried in order after trimming: "9:05" fails "H:mm:ss" and then reads as 09:05:00. On
// failure nothing is set.
bool TDateTimeEdit::setText(const QString& text) {
    const QString t = text.trimmed();
    if (timeKind_) {
        for (const char* f : {"H:mm:ss", "H:mm"}) {
            const QTime time = QTime::fromString(t, QLatin1String(f));
            if (time.isValid()) {
                setTime(time);
                return true;
            }
        }
        return false;
    }
    for (const char* f : {"d.M.yyyy", "d.M.yy"}) {
        QDate date = QDate::fromString(t, QLatin1String(f));
        if (!date.isValid()) continue;
        // Two-digit years count from 1950 to 2049, as everywhere in report texts.
        if (QLatin1String(f) == QLatin1String("d.M.yy") && date.year() < 1950)
            date = date.addYears(100);
        setDate(date);
        return true;
    }
    return false;
}

RadioGroupBox::RadioGroupBox(QWidget* parent) : QGroupBox(parent) {
    new QGridLayout(this);
}

void RadioGroupBox::setItems(const QStringList& items, int columns) {
    // The cast relies on the constructor having installed a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(layout());
    // Old buttons are deleted before the new ones are built, so buttons_ only ever holds the
    // current items.
    for (QRadioButton* b : buttons_)
        delete b;
    buttons_.clear();
    columns = std::max(1, columns);
    // Buttons fill column by column: 5 items in 2 columns give rows = 3, so item 3 lands at row 0,
    // column 1. Columns below 1 count as 1, and an empty list gives rows = 0, which the guard
    // below handles.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        // The button's id in the group is its index in `items`.
        group->addButton(b, i);
        grid->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
        buttons_.push_back(b);
    }
}

// Returns the position in buttons_ of the checked button, or -1 when none is checked.
int RadioGroupBox::itemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked()) return static_cast<int>(i);
    return -1;
}

void RadioGroupBox::setItemIndex(int index) {
    // Any index outside 0..count()-1 clears the choice instead of being rejected.
    if (index >= 0 && index < count()) {
        buttons_[static_cast<size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last button by itself.
    if (auto* g = findChild<QButtonGroup*>()) {
        // Exclusivity is switched off only while unchecking and then restored.
        g->setExclusive(false);
        for (auto* b : g->buttons())
            b->setChecked(false);
        g->setExclusive(true);
    }
}

QString RadioGroupBox::itemText(int index) const {
    // An index outside the range gives an empty text.
    return index >= 0 && index < count() ? buttons_[static_cast<size_t>(index)]->text() : QString();
}

PanelFrame::PanelFrame(QWidget* parent) : QFrame(parent), caption_(new QLabel(this)) {
    caption_->setAlignment(Qt::AlignCenter);
    // Mouse events pass through the caption to whatever lies under it.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PanelFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The caption is refitted to the contents on every resize and lowered so that children added
    // later stay above it.
    caption_->setGeometry(contentsRect());
    caption_->lower();
}

}  // namespace kelvo::dialogs
