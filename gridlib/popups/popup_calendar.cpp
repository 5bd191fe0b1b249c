/*
 * A date-picker popup. InternalCalendar holds one date and draws its month on a 7×7 grid: a row of
 * day names over six week rows laid out by MonthGrid. Every date change goes through
 * setCalendarDate, which repaints the grid and calls onChange. AdvancedCalendar frames the grid
 * with a month-and-year caption and four step buttons. The grid's onChange refreshes the caption,
 * and onChoose closes the popup and then calls onChosen. showPopupCalendar builds the popup, sets
 * its date from the given text, keeps it above the screen's bottom edge and shows it with the
 * focus on the grid.
 */
#include "popup_calendar.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include "text/format_settings.h"

namespace zentra::popups {

namespace {

// Each column is 170 / 7 = 24 pixels wide in integer division, so 2 pixels stay unused on the
// right. The grid's height is 7 × 16 = 112.
constexpr int kGridWidth = 170;
constexpr int kCellHeight = 16;

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

}  // namespace

InternalCalendar::InternalCalendar(QWidget* parent) : QWidget(parent), date_(text::Date::today()) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kGridWidth, 7 * kCellHeight);
}

void InternalCalendar::changed() {
    update();
    if (onChange) onChange();
}

void InternalCalendar::setCalendarDate(text::Date d) {
    // An invalid date, or the date already held, changes nothing and fires no onChange.
    if (!d.isValid() || d == date_) return;
    date_ = d;
    changed();
}

void InternalCalendar::setDay(int d) {
    // The day is clamped to the month's length: 31 in April becomes 30.
    setCalendarDate(
        text::Date::fromYmd(year(), month(), std::clamp(d, 1, daysInMonth(year(), month()))));
}

void InternalCalendar::setMonth(int m) {
    setCalendarDate(addMonths(date_, m - month()));
}

void InternalCalendar::setYear(int y) {
    setCalendarDate(addYears(date_, y - year()));
}

QRect InternalCalendar::cellRect(int row, int col) const {
    const int w = width() / 7;
    return QRect(col * w, row * kCellHeight, w, kCellHeight);
}

void InternalCalendar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const MonthGrid g(year(), month(), startOfWeek);
    const auto& names = text::FormatSettings::russian().shortDayNames;  // Monday first
    for (int col = 0; col < 7; ++col) {
        const QRect r = cellRect(0, col);
        p.fillRect(r, QColor(240, 240, 240));
        const int wd = static_cast<int>(g.weekDayOfColumn(col));
        p.setPen(Qt::black);
        // `names` starts at Monday, so weekday value 1 maps to names[0] and 0 maps to names[6].
        p.drawText(r, Qt::AlignCenter, utf8(names[static_cast<size_t>((wd + 6) % 7)]));
    }
    for (int row = 1; row < 7; ++row) {
        for (int col = 0; col < 7; ++col) {
            const int d = g.dayAt(row, col);
            // Cells outside the month return 0 and stay blank.
            if (!d) continue;
            const QRect r = cellRect(row, col);
            const bool selected = d == day();
            // `weekends` is a bit mask indexed by the weekday value of the column.
            const bool weekend = weekends & (1u << static_cast<unsigned>(g.weekDayOfColumn(col)));
            if (selected) p.fillRect(r, QColor(0, 120, 215));
            p.setPen(selected ? Qt::white : weekend ? weekendColor : Qt::black);
            p.drawText(r, Qt::AlignCenter, QString::number(d));
        }
    }
}

void InternalCalendar::mousePressEvent(QMouseEvent* e) {
    if (readOnly) return;
    // For x = 50 on a 170-pixel grid, col = 50 / 24 = 2. The max(1) keeps a zero width from
    // dividing by zero.
    const int col = e->position().toPoint().x() / std::max(1, width() / 7);
    const int row = e->position().toPoint().y() / kCellHeight;
    const int d = MonthGrid(year(), month(), startOfWeek).dayAt(row, col);
    if (!d) return;
    setDay(d);
    if (onChoose) onChoose();
}

void InternalCalendar::keyPressEvent(QKeyEvent* e) {
    const QString t = e->text();
    const bool arrow = e->key() == Qt::Key_Left || e->key() == Qt::Key_Right ||
                       e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
    if (arrow && readOnly) {
        return;  // the user's own cell moves are refused; "-", "+" and "T" still set the date
    } else if (e->key() == Qt::Key_Left || t == QLatin1String("-")) {
        setCalendarDate(date_.addDays(-1));
    } else if (e->key() == Qt::Key_Right || t == QLatin1String("+")) {
        setCalendarDate(date_.addDays(1));
    } else if (e->key() == Qt::Key_Up) {
        setCalendarDate(date_.addDays(-7));
    } else if (e->key() == Qt::Key_Down) {
        setCalendarDate(date_.addDays(7));
    } else if (t == QLatin1String("t") || t == QLatin1String("T")) {
        setCalendarDate(text::Date::today());
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (onChoose) onChoose();
    } else {
        QWidget::keyPressEvent(e);
    }
}

AdvancedCalendar::AdvancedCalendar(QWidget* owner)
    : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setFixedWidth(175);
    caption_ = new QLabel(this);
    caption_->setAlignment(Qt::AlignCenter);
    // The caption fills the gap between the two pairs of buttons, from x 40 to width − 40.
    caption_->setGeometry(40, 0, width() - 80, 19);
    struct B {
        const char* text;
        const char* hint;
        int x;
        int delta;
        bool years;
    } buttons[] = {{"<<", "Предыдущий год", 2, -1, true},
                   {"<", "Предыдущий месяц", 21, -1, false},
                   {">", "Следующий месяц", 175 - 40, 1, false},
                   {">>", "Следующий год", 175 - 21, 1, true}};
    for (const B& b : buttons) {
        auto* btn = new QToolButton(this);
        btn->setText(QString::fromUtf8(b.text));
        btn->setToolTip(QString::fromUtf8(b.hint));
        btn->setAutoRaise(true);
        btn->setGeometry(b.x, 0, 19, 19);
        btn->setFocusPolicy(Qt::NoFocus);
        if (b.years) {
            QFont f = btn->font();
            f.setBold(true);
            btn->setFont(f);
            QPalette pal = btn->palette();
            pal.setColor(QPalette::ButtonText, QColor(0, 0, 128));
            btn->setPalette(pal);
        }
        // Copied out of the loop's struct so that the lambda holds its own values.
        const int delta = b.delta;
        const bool years = b.years;
        connect(btn, &QToolButton::clicked, this, [this, delta, years] {
            grid_->setCalendarDate(years ? addYears(grid_->calendarDate(), delta)
                                         : addMonths(grid_->calendarDate(), delta));
        });
    }
    grid_ = new InternalCalendar(this);
    grid_->move(2, 20);
    grid_->onChange = [this] { updateCaption(); };
    grid_->onChoose = [this] {
        // WA_DeleteOnClose only schedules the deletion, so `*this` is still valid for the
        // callback.
        close();  // freed once this call is over
        if (onChosen) onChosen(*this);
    };
    // The grid sits at y 20 and is 112 high, so its bottom is 131 and the frame's height is 131 +
    // 1 + 2 = 134.
    setFixedHeight(grid_->geometry().bottom() + 1 + 2);
    // This call is needed because setCalendarDate fires no onChange when the date shown first
    // equals the grid's starting date.
    updateCaption();
}

QString AdvancedCalendar::captionText() const {
    return caption_->text();
}

void AdvancedCalendar::updateCaption() {
    const auto& months = text::FormatSettings::russian().longMonthNames;
    caption_->setText(utf8(months[static_cast<size_t>(grid_->month() - 1)]) + QStringLiteral(", ") +
                      QString::number(grid_->year()));
}

void AdvancedCalendar::setReportServerForm() {
    reportServerForm_ = true;
    setFrameShape(QFrame::NoFrame);
    caption_->setAutoFillBackground(true);
    QPalette pal = caption_->palette();
    // Fills the caption with the base colour so that it stands apart from the frame drawn in
    // paintEvent.
    pal.setColor(QPalette::Window, palette().color(QPalette::Base));
    caption_->setPalette(pal);
    update();
}

void AdvancedCalendar::paintEvent(QPaintEvent* e) {
    if (!reportServerForm_) {
        QFrame::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));  // the button shadow
    p.drawRect(0, 0, width() - 1, height() - 1);
    // Draws the outer border and a line under the caption row in place of the usual frame.
    p.drawLine(0, 18, width() - 1, 18);
}

void AdvancedCalendar::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(e);
}

AdvancedCalendar* showPopupCalendar(QWidget* owner, QPoint screenPos,
                                    std::function<void(AdvancedCalendar&)> chosen,
                                    const QString& dateText, bool reportServerForm) {
    auto* cal = new AdvancedCalendar(owner);
    if (reportServerForm) cal->setReportServerForm();
    cal->onChosen = std::move(chosen);
    const QString t = dateText.trimmed();
    bool blank = true;
    // Text without digits, such as an empty date mask, counts as blank and leaves the date at
    // today.
    for (QChar c : t)
        blank = blank && !c.isDigit();
    text::Date d = text::Date::today();
    if (!blank) {
        const QByteArray u = t.toUtf8();
        // Text that fails to parse also falls back to today.
        if (auto parsed =
                text::FormatSettings::russian().parseDate(std::string_view(u.data(), u.size()))) {
            d = *parsed;
        }
    }
    cal->grid()->setCalendarDate(d);
    // Repaints even when setCalendarDate returned early because the date did not change.
    cal->grid()->update();
    const QScreen* screen = QGuiApplication::screenAt(screenPos);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // For a screen whose bottom row is 1079 and a popup 134 high, y = 1000 overruns (1134 > 1080)
    // and moves up to 946.
    if (screen && screenPos.y() + cal->height() > screen->geometry().bottom() + 1) {
        screenPos.setY(screen->geometry().bottom() + 1 - cal->height());
    }
    cal->move(screenPos);
    cal->show();
    // The grid takes the keyboard focus so that arrows, "T" and Enter reach it at once.
    cal->grid()->setFocus();
    return cal;
}

}  // namespace zentra::popups
