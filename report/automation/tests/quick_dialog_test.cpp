// The report properties dialog: its pre-filled values, the lists it offers, and what it hands
// back, driven as a user would through its widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <cstring>

#include "qt_quick_abi.h"
#include "quick_dialog.h"

namespace ka = kelvo::automation;

namespace {

// Builds the record the dialog is constructed from: the three texts are copied into the record's
// fixed fields, and frames and totals are both set to 1 so a fresh dialog should show both boxes
// ticked.
KelvoQuickDialogData Data(const char* title, const char* font, const char* size) {
    KelvoQuickDialogData d{};
    std::strcpy(d.title, title);
    std::strcpy(d.fontName, font);
    std::strcpy(d.fontSize, size);
    d.frames = d.totals = 1;
    return d;
}

}  // namespace

// An empty font name and a size of "0" make the dialog fall back to Times New Roman and 10; the
// second dialog below shows that given values are selected instead of those defaults.
TEST(QuickReportDialog, DefaultsAndLists) {
    ka::TfQuickReportOptions dlg(Data("Отчет: \"Товары\"", "", "0"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Параметры отчета"));
    EXPECT_EQ(dlg.TitleEdit()->text(), QStringLiteral("Отчет: \"Товары\""));
    EXPECT_TRUE(dlg.FramesBox()->isChecked());
    EXPECT_TRUE(dlg.TotalsBox()->isChecked());
    EXPECT_TRUE(dlg.FontBox()->isEditable()) << "a font this machine lacks can still be named";
    EXPECT_EQ(dlg.FontBox()->currentText(), QStringLiteral("Times New Roman"));
    EXPECT_GT(dlg.FontBox()->count(), 0) << "the screen fonts are listed";
    EXPECT_EQ(dlg.SizeBox()->currentText(), QStringLiteral("10"));
    QStringList sizes;
    for (int i = 0; i < dlg.SizeBox()->count(); ++i)
        sizes << dlg.SizeBox()->itemText(i);
    // The size list is compared as one comma-joined string, so both the order and every entry are
    // checked.
    EXPECT_EQ(sizes.join(','), QStringLiteral("6,7,8,9,10,11,12,14,16,18,20,24,26,30,36,48,64,72"));

    ka::TfQuickReportOptions given(Data("", "Arial", "14"));
    EXPECT_EQ(given.FontBox()->currentText(), QStringLiteral("Arial"));
    EXPECT_EQ(given.SizeBox()->currentText(), QStringLiteral("14"));
}

// What the user typed and ticked comes back in the record, the size as typed.
TEST(QuickReportDialog, TakesOverTheUsersChoice) {
    // The title is entered partly by simulated key clicks and partly by insert; the font and size
    // boxes get texts that no list holds, and TakeOver must copy all of them unchanged, so the
    // size is not checked as a number here.
    ka::TfQuickReportOptions dlg(Data("old", "", "0"));
    dlg.TitleEdit()->clear();
    QTest::keyClicks(dlg.TitleEdit(), QStringLiteral("Stock / "));
    dlg.TitleEdit()->insert(QStringLiteral("склад"));
    dlg.FramesBox()->setChecked(false);
    dlg.FontBox()->setEditText(QStringLiteral("Нет такого шрифта"));
    dlg.SizeBox()->setEditText(QStringLiteral("десять"));
    KelvoQuickDialogData out{};
    dlg.TakeOver(out);
    EXPECT_STREQ(out.title, "Stock / склад");
    EXPECT_EQ(out.frames, 0);
    EXPECT_EQ(out.totals, 1);
    EXPECT_STREQ(out.fontName, "Нет такого шрифта");
    EXPECT_STREQ(out.fontSize, "десять");
}
