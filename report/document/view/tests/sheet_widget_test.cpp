// The sheet view widget offscreen: the selection drawn in mask mode (pixel probe), typing and
// Escape, refusing characters outside cp1251, moving past a join, dragging a column shut, the
// wheel and Delete.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include "document/view/qt/page_windows.h"
#include "document/view/qt/sheet_widget.h"
#include "text/cp1251.h"

using namespace zentra::report;

namespace {

// Each test gets a fresh grid and a sheet widget over it, shown off screen at 600 by 400 so it
// lays out and paints; Warn messages are collected in warnings so tests can count them.
class SheetWidget : public ::testing::Test {
  protected:
    TKelvoGrid grid;
    std::unique_ptr<TSheetWidget> sheet;
    QStringList warnings;

    void SetUp() override {
        sheet = std::make_unique<TSheetWidget>(grid);
        sheet->Warn = [this](const QString& w) { warnings << w; };
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->resize(600, 400);
        sheet->show();
        QApplication::processEvents();
    }
    // Grabs the painted viewport so tests can probe single pixels.
    QImage shot() { return sheet->viewport()->grab().toImage(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // While a cell is edited, keys go to the line editor so Escape and Return act on the edit
        // in progress; otherwise they go to the sheet.
        QWidget* target = sheet->IsEditing() ? static_cast<QWidget*>(sheet->Editor()) : sheet.get();
        QTest::keyClick(target, k, m);
    }
    // Types characters the way a keyboard would, any character QTest's key table lacks too.
    void type(QWidget* w, const QString& text) {
        for (const QChar ch : text) {
            // Only a press carrying the text is sent, with key code 0, so characters with no key
            // code still arrive as typed text.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
        }
    }
    void mouse(QWidget* w, QEvent::Type type, QPoint at) {
        // The left button is held during press and move and reported as released on release, as a
        // real drag does.
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(SheetWidget, SelectionIsTheFillMaskedWithLightBlue) {
    TCellData& c = grid.CreateCell(1, 1);
    grid.SetFormatProperty(c, EFormatKind::FillColor, 0x80FFFF);  // RGB 255, 255, 128
    sheet->Invalidate();
    sheet->SetCurrent(1, 1);
    const QPoint inside = sheet->CellRect(1, 1).center() + QPoint(10, 0);
    // A single current cell is drawn in its own fill; only a block is masked.
    EXPECT_EQ(shot().pixelColor(inside), QColor(255, 255, 128));
    key(Qt::Key_Right, Qt::ShiftModifier);  // block B2:C2
    EXPECT_TRUE(grid.SelExtending);
    // Inside the block each channel is ANDed with 0x66, 0xAF and 0xFF: 255, 255, 128 gives 0x66,
    // 0xAF, 0x80, and the white cell C2 gives 0x66, 0xAF, 0xFF.
    EXPECT_EQ(shot().pixelColor(inside), QColor(0x66, 0xAF, 0x80));
    const QPoint plain = sheet->CellRect(2, 1).center() + QPoint(10, 0);
    EXPECT_EQ(shot().pixelColor(plain), QColor(0x66, 0xAF, 0xFF));
    key(Qt::Key_Down);  // a plain move ends the block
    EXPECT_FALSE(grid.SelExtending);
    EXPECT_EQ(shot().pixelColor(inside), QColor(255, 255, 128));
}

TEST_F(SheetWidget, TypingCreatesTheCellAndEscapePutsTheSavedTextBack) {
    sheet->SetCurrent(2, 3);
    // A printable key on the sheet starts editing and stores the cell at once, and each later
    // keystroke updates its text.
    QTest::keyClicks(sheet.get(), "x");
    ASSERT_TRUE(sheet->IsEditing());
    ASSERT_NE(grid.StoredCell(2, 3), nullptr);
    EXPECT_EQ(grid.StoredCell(2, 3)->Text, "x");
    QTest::keyClicks(sheet->Editor(), "yz");
    EXPECT_EQ(grid.StoredCell(2, 3)->Text, "xyz");
    key(Qt::Key_Escape);
    EXPECT_FALSE(sheet->IsEditing());
    // Escape restores the text saved before editing, which here was empty.
    EXPECT_EQ(grid.GetCell(2, 3).Text(), "");
}

TEST_F(SheetWidget, EnterEndsEditingAndMovesDown) {
    sheet->SetCurrent(0, 0);
    key(Qt::Key_F2);
    ASSERT_TRUE(sheet->IsEditing());
    // The cp1251 bytes are turned into UTF-8 key texts for typing; committing stores them back as
    // cp1251.
    type(sheet->Editor(), QString::fromUtf8(zentra::text::cp1251ToUtf8("\xD0\xF3\xF1").c_str()));
    key(Qt::Key_Return);
    EXPECT_FALSE(sheet->IsEditing());
    EXPECT_EQ(grid.GetCell(0, 0).Text(), "\xD0\xF3\xF1");  // "Рус" in cp1251
    // Return moved the active cell from row 0 to row 1.
    EXPECT_EQ(grid.ActiveRow, 1);
}

TEST_F(SheetWidget, CharacterOutsideTheCodePageIsRefusedWithAMessage) {
    sheet->SetCurrent(0, 0);
    QTest::keyClicks(sheet.get(), "a");
    // A character with no cp1251 byte is dropped with one warning; the editor and the stored cell
    // both keep "a".
    type(sheet->Editor(), QString::fromUtf8("中"));
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(sheet->Editor()->text(), QStringLiteral("a"));
    EXPECT_EQ(grid.StoredCell(0, 0)->Text, "a");
}

TEST_F(SheetWidget, MovingRightFromAJoinGoesPastIt) {
    grid.CreateCell(1, 0).Text = "j";
    // Columns 1 to 3 of row 0 are joined: Right enters the join at its first column, the next
    // Right leaves past its last column to 4, and Left returns to the join's start.
    grid.Join(1, 0, 3, 0);
    sheet->Invalidate();
    sheet->SetCurrent(0, 0);
    key(Qt::Key_Right);
    EXPECT_EQ(grid.ActiveCol, 1);
    key(Qt::Key_Right);
    EXPECT_EQ(grid.ActiveCol, 4);
    key(Qt::Key_Left);
    EXPECT_EQ(grid.ActiveCol, 1);
}

TEST_F(SheetWidget, DraggingAColumnEdgeLeftOfItsStartHidesIt) {
    QWidget* header = sheet->childAt(TSheetWidget::kRowHeaderWidth + 100, 10);
    ASSERT_NE(header, nullptr);
    // Column B spans 69..138 in the header; its right edge is at 138.
    mouse(header, QEvent::MouseButtonPress, QPoint(137, 10));
    // Dragging the edge to 30, left of B's start at 69, narrows B to a width of 1.
    mouse(header, QEvent::MouseMove, QPoint(30, 10));
    mouse(header, QEvent::MouseButtonRelease, QPoint(30, 10));
    EXPECT_EQ(grid.ColWidth(1), 1);
    // Its left neighbour's edge, pressed in its last two pixels, drags the hidden column open.
    mouse(header, QEvent::MouseButtonPress, QPoint(68, 10));
    mouse(header, QEvent::MouseMove, QPoint(118, 10));
    mouse(header, QEvent::MouseButtonRelease, QPoint(118, 10));
    EXPECT_EQ(grid.ColWidth(0), 0);
    // B's new width is the release point 118 minus its start 69, which is 49 pixels.
    EXPECT_EQ(grid.ColWidth(1), 49);
}

TEST_F(SheetWidget, RowHeaderSelectsWholeRows) {
    // The row header sits at the left edge, below the column header.
    QWidget* rows = sheet->childAt(10, TSheetWidget::kColumnHeaderHeight + 40);
    ASSERT_NE(rows, nullptr);
    mouse(rows, QEvent::MouseButtonPress, QPoint(10, 25));  // row 2
    mouse(rows, QEvent::MouseMove, QPoint(10, 60));         // to row 4
    mouse(rows, QEvent::MouseButtonRelease, QPoint(10, 60));
    EXPECT_EQ(grid.SelectionKind(), ESelectionKind::Rows);
    // The block reads columns 1 to 65536 and rows 2 to 4, with the rows numbered as in the
    // comments on the clicks.
    EXPECT_EQ(grid.GetSelectionRect(), (TBlock{1, 2, 65536, 4}));
}

TEST_F(SheetWidget, WheelScrollsOneRowPerNotchAndDeleteResetsTheSelection) {
    // An angle delta of -240 is two downward notches of 120, so the top row becomes 2.
    QWheelEvent down(QPointF(50, 50), sheet->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, -240),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(sheet->viewport(), &down);
    EXPECT_EQ(sheet->TopRow(), 2);
    grid.CreateCell(0, 2).Text = "a";
    grid.CreateCell(1, 2).Text = "b";
    grid.CreateCell(2, 2).Text = "c";
    sheet->SetCurrent(0, 2);
    // Shift+Right makes the block (0, 2) to (1, 2); Delete removes those two stored cells and
    // leaves (2, 2).
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Delete);
    EXPECT_EQ(grid.StoredCell(0, 2), nullptr);
    EXPECT_EQ(grid.StoredCell(1, 2), nullptr);
    ASSERT_NE(grid.StoredCell(2, 2), nullptr);
}

}  // namespace

namespace {

// Collects the texts of the visible, non-separator actions, so the check sees the menu as the user
// would.
QStringList visibleItems(QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions())
        if (!a->isSeparator() && a->isVisible()) out << a->text();
    return out;
}

TEST_F(SheetWidget, PopupMenuInItsOrderWithRowCommandsForWholeRows) {
    // The clipboard is cleared so that Paste, action 2, has nothing to enable it.
    QApplication::clipboard()->clear();
    std::unique_ptr<QMenu> m(sheet->BuildPopupMenu(nullptr));
    EXPECT_EQ(visibleItems(m.get()),
              (QStringList{"Вырезать", "Копировать", "Вставить", "Поиск", "Формат ячеек ...",
                           "Добавить строку выше", "Добавить строку ниже"}));
    EXPECT_FALSE(m->actions()[2]->isEnabled());  // nothing of ours on the clipboard
    sheet->SetRawData(true);  // the function editor is offered over raw texts only
    m.reset(sheet->BuildPopupMenu(nullptr));
    EXPECT_EQ(visibleItems(m.get()),
              (QStringList{"Вырезать", "Копировать", "Вставить", "Поиск", "Редактор функций",
                           "Формат ячеек ...", "Добавить строку выше", "Добавить строку ниже"}));
    sheet->SetRawData(false);
    // Row 3, set to height 1, lies inside the selected rows 2 to 4; with whole rows selected, Hide
    // and Show appear while Cut and Format are disabled.
    grid.SetRowHeight(3, 1);
    grid.SelRows = grid.SelExtending = true;
    grid.SelStart = {0, 2};
    grid.SelEnd = {65535, 4};
    m.reset(sheet->BuildPopupMenu(nullptr));
    EXPECT_EQ(visibleItems(m.get()),
              (QStringList{"Вырезать", "Копировать", "Вставить", "Поиск", "Формат ячеек ...",
                           "Скрыть", "Показать", "Добавить строку выше", "Добавить строку ниже"}));
    EXPECT_FALSE(m->actions()[0]->isEnabled());  // no cut of whole rows
    for (QAction* a : m->actions())
        if (a->text() == "Формат ячеек ...") EXPECT_FALSE(a->isEnabled());
}

TEST_F(SheetWidget, CopyAndPasteThroughThePrivateClipboardType) {
    grid.CreateCell(0, 0).Text = "a";
    grid.CreateCell(1, 0).Text = "b";
    sheet->SetCurrent(0, 0);
    key(Qt::Key_Right, Qt::ShiftModifier);
    // Ctrl+C puts the private type on the clipboard together with a tab-separated text flavour.
    key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    ASSERT_TRUE(mime->hasFormat(TSheetWidget::ClipboardMimeType()));
    EXPECT_EQ(mime->text(), QStringLiteral("a\tb\r\n"));
    sheet->SetCurrent(2, 3);
    // The pasted block starts at the current cell, so "b" lands in the next column.
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid.GetCell(2, 3).Text(), "a");
    EXPECT_EQ(grid.GetCell(3, 3).Text(), "b");
    // Cut resets what it copied.
    sheet->SetCurrent(2, 3);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(grid.GetCell(2, 3).Text(), "");
}

TEST_F(SheetWidget, InsertRowAboveMovesTheCurrentRowDown) {
    grid.CreateCell(0, 2).Text = "r";
    sheet->SetCurrent(0, 2);
    // Inserting at the active row pushes that row's cell from row 2 to row 3, leaving row 2 empty.
    sheet->InsertRowAt(grid.ActiveRow);
    EXPECT_EQ(grid.GetCell(0, 3).Text(), "r");
    EXPECT_EQ(grid.GetCell(0, 2).Text(), "");
}

}  // namespace

namespace {

TEST(PageWindows, SetupDialogStoresSettingsAndRefusesOnesThatLeaveNoPaper) {
    TKelvoGrid grid;
    // Fields are set directly; Apply stores them in the grid's page settings and reports a refusal
    // through Warn.
    TPageSetupDialog d(grid);
    QStringList warnings;
    d.Warn = [&](const QString& w) { warnings << w; };
    d.Landscape->setChecked(true);
    d.Scale->setValue(80);
    d.Paper->setCurrentIndex(6);  // A3
    // A comma is read as the decimal separator, so "1,5" stores 1.5.
    d.Top->setText(QStringLiteral("1,5"));
    d.Left->setText(QStringLiteral("не число"));  // gives the default left margin
    d.TopTitle->setEditText(QStringLiteral("[]:[]:[@PAGE/@PAGES]"));
    ASSERT_TRUE(d.Apply());
    TPageSettings s = grid.GetPageSettings();
    EXPECT_EQ(s.Orientation, 1);
    EXPECT_DOUBLE_EQ(s.Scale, 80);
    EXPECT_EQ(s.PaperIndex, 6);
    EXPECT_DOUBLE_EQ(s.MarginTop, 1.5);
    EXPECT_DOUBLE_EQ(s.MarginLeft, 2);
    EXPECT_EQ(grid.TopTitle(), "[]:[]:[@PAGE/@PAGES]");
    EXPECT_TRUE(warnings.isEmpty());

    d.Left->setText(QStringLiteral("21"));
    d.Right->setText(QStringLiteral("21"));  // 42 cm of margins on 42 cm of paper
    // Refused with one warning, and the stored settings stay as the first Apply left them.
    EXPECT_FALSE(d.Apply());
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_DOUBLE_EQ(grid.GetPageSettings().MarginLeft, 2);  // nothing stored
    d.Left->setText(QStringLiteral("2"));
    d.Right->setText(QStringLiteral("2"));
    // With the margins valid again, a bottom title holding a character with no cp1251 byte is
    // refused with a second warning.
    d.BottomTitle->setEditText(QString::fromUtf8("中"));
    EXPECT_FALSE(d.Apply());
    EXPECT_EQ(warnings.size(), 2);
}

TEST(PageWindows, PreviewStatusAndNavigation) {
    TKelvoGrid grid;
    // 120 filled rows at the default height make three pages.
    for (int r = 0; r < 120; ++r)
        grid.CreateCell(0, r).Text = "x";
    TPreviewWindow p(grid);
    p.setAttribute(Qt::WA_DontShowOnScreen);
    p.resize(800, 600);
    p.show();
    EXPECT_EQ(p.PageCount(), 3);
    EXPECT_EQ(p.StatusText(),
              QString::fromUtf8(" C") + QString::fromUtf8("траница 1 из 3    Маштаб  100%"));
    // Asking for page 5 of three stops at the last page, which Page() numbers 2 because it counts
    // from 0.
    p.ShowPage(5);
    EXPECT_EQ(p.Page(), 2);
    p.SetZoom(50);
    EXPECT_TRUE(p.StatusText().endsWith(QStringLiteral("Маштаб  50%")));
    p.SetZoom(0);  // the page fits: well under 100 % in 600 pixels of height
    EXPECT_LT(p.Zoom(), 60);
    EXPECT_GT(p.Zoom(), 20);
}

}  // namespace
