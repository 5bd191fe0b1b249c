// The popup calendar as a user drives it: caption, keys, clamps, read-only, bottom edge; and the
// report server's earlier form of both popups.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "pick_list_popup.h"
#include "popup_calendar.h"

using namespace zentra;
using namespace zentra::popups;
using text::Date;

namespace {

// Finds a calendar tool button by its tooltip, or returns nullptr when none matches.
QToolButton* button(AdvancedCalendar* cal, const char* hint) {
    for (auto* b : cal->findChildren<QToolButton*>()) {
        if (b->toolTip() == QString::fromUtf8(hint)) return b;
    }
    return nullptr;
}

}  // namespace

// Starting on 29 February 2024, year and month steps clamp the day to the length of the month and
// keep the clamped day afterwards, so 31 January goes to 28 February and back to 28 January, not
// 31.
TEST(PopupCalendar, KeysButtonsAndClamps) {
    QWidget owner;
    owner.show();
    int chosen = 0;
    AdvancedCalendar* cal = showPopupCalendar(
        &owner, QPoint(10, 10), [&](AdvancedCalendar&) { ++chosen; }, QStringLiteral("29.02.2024"));
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->captionText(), QStringLiteral("Февраль, 2024"));
    EXPECT_EQ(cal->width(), 175);
    // The height is the grid's bottom edge plus one, since QRect::bottom() is inclusive, plus a
    // two-pixel margin.
    EXPECT_EQ(cal->height(), cal->grid()->geometry().bottom() + 1 + 2);
    button(cal, "Следующий год")->click();  // 2025 has no 29 February
    EXPECT_EQ(cal->selectedDate(), Date::fromYmd(2025, 2, 28));
    EXPECT_EQ(cal->captionText(), QStringLiteral("Февраль, 2025"));
    cal->grid()->setCalendarDate(Date::fromYmd(2026, 1, 31));
    button(cal, "Следующий месяц")->click();
    EXPECT_EQ(cal->selectedDate(), Date::fromYmd(2026, 2, 28));
    button(cal, "Предыдущий месяц")->click();
    EXPECT_EQ(cal->selectedDate(), Date::fromYmd(2026, 1, 28));
    // setMonth keeps the day when it fits: from 28 January this gives 28 April, while from 31
    // March the next call gives 30 April.
    cal->grid()->setMonth(4);  // 28 April
    cal->grid()->setCalendarDate(Date::fromYmd(2026, 3, 31));
    cal->grid()->setMonth(4);
    EXPECT_EQ(cal->selectedDate(), Date::fromYmd(2026, 4, 30));
    // Keys typed into the grid: + and - step one day across month ends, and t jumps to today.
    QTest::keyClicks(cal->grid(), QStringLiteral("+"));
    EXPECT_EQ(cal->selectedDate(), Date::fromYmd(2026, 5, 1));  // across the month end
    QTest::keyClicks(cal->grid(), QStringLiteral("-"));
    EXPECT_EQ(cal->selectedDate(), Date::fromYmd(2026, 4, 30));
    QTest::keyClicks(cal->grid(), QStringLiteral("t"));
    EXPECT_EQ(cal->selectedDate(), Date::today());
    // Read-only: the arrows and clicks are refused.
    cal->grid()->readOnly = true;
    QTest::keyClick(cal->grid(), Qt::Key_Right);
    EXPECT_EQ(cal->selectedDate(), Date::today());
    cal->grid()->readOnly = false;
    // Return calls the choice callback once, and the popup frees itself once the event loop runs,
    // which the QPointer then shows as null.
    QPointer<AdvancedCalendar> guard(cal);
    QTest::keyClick(cal->grid(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(guard);  // hidden and freed
}

// A blank mask opens on today, and Escape closes and frees the popup without any callback.
TEST(PopupCalendar, BlankTextMeansTodayAndEscCloses) {
    QWidget owner;
    owner.show();
    AdvancedCalendar* cal =
        showPopupCalendar(&owner, QPoint(10, 10), nullptr, QStringLiteral("  .  .    "));
    EXPECT_EQ(cal->selectedDate(), Date::today());
    QPointer<AdvancedCalendar> guard(cal);
    QTest::keyClick(cal->grid(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(guard);
}

TEST(PopupCalendar, KeptOnScreenAtTheBottomEdge) {
    QWidget owner;
    owner.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Opened ten pixels above the bottom of the screen, the popup is moved up so that its bottom
    // row lies on the screen's bottom.
    AdvancedCalendar* cal = showPopupCalendar(&owner, QPoint(20, screen.bottom() - 10), nullptr,
                                              QStringLiteral("01.01.2026"));
    EXPECT_EQ(cal->geometry().bottom(), screen.bottom());
    cal->close();
}

// A fifth argument of true selects the report-server form, which paints its own frame: the left
// column and the line under the caption in the Dark colour, and the top area in Base.
TEST(PopupCalendar, ReportServerFormPaintsItsFrame) {
    QWidget owner;
    owner.show();
    AdvancedCalendar* cal =
        showPopupCalendar(&owner, QPoint(10, 10), nullptr, QStringLiteral("01.01.2026"), true);
    ASSERT_TRUE(cal->reportServerForm());
    const QImage img = cal->grab().toImage();
    const QColor shadow = cal->palette().color(QPalette::Dark);
    EXPECT_EQ(img.pixelColor(0, 40).rgb(), shadow.rgb());
    EXPECT_EQ(img.pixelColor(10, 18).rgb(), shadow.rgb());  // the line under the caption row
    EXPECT_EQ(img.pixelColor(60, 2).rgb(), cal->palette().color(QPalette::Base).rgb());
    cal->close();
}

TEST(PickListPopupForms, ReportServerRowsAndWidth) {
    QWidget owner;
    owner.show();
    QStringList items;
    for (int i = 0; i < 20; ++i)
        items << QStringLiteral("Лакокрасочные материалы и инструмент, позиция %1").arg(i);
    // The client's form: rows of the fixed item height, every one of them.
    auto* client = new PickListPopup(&owner, QRect(10, 10, 400, 20), 400, 12, items, nullptr);
    client->popup();
    for (int row : {0, 5, 19})
        EXPECT_EQ(client->list()->visualItemRect(client->list()->item(row)).height(),
                  kPickListItemHeight);
    client->close();
    QString chosen;
    auto* popup = new PickListPopup(&owner, QRect(10, 10, 400, 20), 400, 12, items,
                                    [&](const QString& t) { chosen = t; });
    QPointer<PickListPopup> guard(popup);
    popup->setReportServerForm();
    popup->popup();
    // In the report-server form a row is the font height plus 4, and the popup is 12 rows plus 2
    // pixels high and 300 wide, whatever width was passed.
    const int rowHeight = QFontMetrics(popup->list()->font()).height() + 4;
    EXPECT_EQ(popup->height(), 12 * rowHeight + 2);
    EXPECT_EQ(popup->width(), 300);
    EXPECT_EQ(popup->list()->visualItemRect(popup->list()->item(1)).height(), rowHeight);
    popup->list()->setCurrentRow(3);
    // chooseSelected hands the current row's text, items[3], to the callback; the popup is freed
    // only once events are processed.
    popup->chooseSelected();
    EXPECT_FALSE(popup->chosen());  // the earlier form keeps no record of a choice (freed later)
    EXPECT_EQ(chosen, items[3]);
    QApplication::processEvents();
    EXPECT_FALSE(guard);
}
