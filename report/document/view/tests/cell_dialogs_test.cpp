// The sheet's dialogs offscreen: the cell format dialog applies only what was changed to a block
// of differently formatted cells, the size dialog sets sizes, the function editor checks syntax
// through the formula evaluator and inserts catalogue functions with their parameters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "document/view/qt/cell_dialogs.h"
#include "document/view/qt/expression_editor.h"
#include "document/view/qt/sheet_widget.h"
#include "text/cp1251.h"

using namespace zentra::report;
using zentra::text::utf8ToCp1251;

namespace {

// Saves a dialog's picture when KELVO_DIALOG_SHOTS names a folder, to look at by eye.
void maybeShoot(QWidget& w, const char* name) {
    // A shot is saved only when the variable is set; otherwise the test runs without files.
    const QString dir = qEnvironmentVariable("KELVO_DIALOG_SHOTS");
    if (dir.isEmpty()) return;
    // The widget is sized before grabbing, so the picture shows its laid-out size.
    w.adjustSize();
    w.grab().save(QDir(dir).filePath(QString::fromLatin1(name) + ".png"));
}

// A1 red and right-aligned, B1 "0.00" wrapped at 45°, C1 empty; A1:C1 selected.
class CellDialogs : public ::testing::Test {
  protected:
    TKelvoGrid grid;
    QStringList warnings;
    void SetUp() override {
        TCellHandle a = grid.GetCell(0, 0);
        a.SetText("1");
        a.SetFillColor(0x0000FF);
        a.SetHorzAlign(1);
        TCellHandle b = grid.GetCell(1, 0);
        b.SetText("2");
        b.SetDataFormat("0.00");
        b.SetOptions(kOptWordWrap);
        b.SetAngle(45);
        // A1:C1 becomes a block selection; C1 is never created, so the dialog must handle an
        // absent cell.
        grid.SelExtending = true;
        grid.SelStart = {0, 0};
        grid.SelEnd = {2, 0};
    }
};

TEST_F(CellDialogs, FormatDialogStartsWithTheCurrentCellAndAppliesOnlyChanges) {
    // B1 becomes the current cell, so the dialog's fields start from B1's format.
    grid.ActiveCol = 1;
    TFormatCellsDialog d(grid);
    d.Warn = [this](const QString& w) { warnings << w; };
    maybeShoot(d, "format_cells");
    d.Tabs->setCurrentIndex(1);
    maybeShoot(d, "format_cells_view");
    d.Tabs->setCurrentIndex(2);
    maybeShoot(d, "format_cells_align");
    EXPECT_EQ(d.DataFormat->text(), "0.00");
    EXPECT_TRUE(d.WordWrap->isChecked());
    EXPECT_EQ(d.Angle->value(), 45);
    EXPECT_EQ(d.Tabs->count(), 3);  // no border tab
    // Take "Дата" from the catalogue and centre the text.
    const auto found = d.Catalogue->findItems(QStringLiteral("Дата"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // Emitting the signal stands in for a real double click on the catalogue entry.
    emit d.Catalogue->itemDoubleClicked(found[0]);
    EXPECT_EQ(d.DataFormat->text(), "Дата=dd.mm.yyyy");
    d.Horz[2]->setChecked(true);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The changed alignment and format reach each of the three cells, the empty C1 included.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(grid.GetCell(c, 0).HorzAlign(), 2) << c;
        EXPECT_EQ(grid.GetCell(c, 0).DataFormat(), utf8ToCp1251("Дата=dd.mm.yyyy")) << c;
    }
    // Attributes left unchanged keep each cell's own values: A1's fill and options, B1's wrap and
    // angle, and C1's angle of 0, although the dialog showed 45.
    EXPECT_EQ(grid.GetCell(0, 0).FillColor(), 0x0000FFu);
    EXPECT_EQ(grid.GetCell(0, 0).Options(), 0);
    EXPECT_EQ(grid.GetCell(1, 0).Options(), kOptWordWrap);
    EXPECT_EQ(grid.GetCell(1, 0).Angle(), 45);
    EXPECT_EQ(grid.GetCell(2, 0).Angle(), 0);
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(CellDialogs, FormatDialogWithoutChangesLeavesTheCellsAndRefusesForeignCharacters) {
    // The count proves that accepting an unchanged dialog creates no cell for the empty C1.
    const size_t cells = grid.CellCount();
    TFormatCellsDialog unchanged(grid);
    unchanged.accept();
    EXPECT_EQ(grid.CellCount(), cells);  // the empty C1 was not created
    EXPECT_EQ(grid.GetCell(0, 0).HorzAlign(), 1);

    TFormatCellsDialog d(grid);
    d.Warn = [this](const QString& w) { warnings << w; };
    // A character outside cp1251 makes accept refuse, warn once and leave the cells unchanged.
    d.DataFormat->setText(QStringLiteral("0.00 ✓"));
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(grid.GetCell(0, 0).DataFormat(), "");
}

TEST_F(CellDialogs, FormatDialogJoinsTheSelectedBlock) {
    TFormatCellsDialog d(grid);
    d.Join->setChecked(true);
    d.accept();
    EXPECT_EQ(grid.GetCell(0, 0).LastCol(), 2);
    // Inside the join, B1 reports the join's master column.
    EXPECT_EQ(grid.GetCell(1, 0).Col(), 0);  // B1 lies inside the join now
}

TEST_F(CellDialogs, SizeDialogShowsCentimetresAndSetsTheSelection) {
    // 64 units is 2 cm at 32 units per centimetre; the untouched row height of 18 units shows as
    // 18/32 cm.
    grid.SetColWidth(0, 64);
    TCellSizeDialog d(grid);
    maybeShoot(d, "cell_sizes");
    EXPECT_DOUBLE_EQ(d.Width->value(), 2.0);
    EXPECT_NEAR(d.Height->value(), 18.0 / 32, 0.005);
    EXPECT_TRUE(d.Selection->isChecked());
    d.Width->setValue(1.5);
    d.Height->setValue(1.0);
    d.accept();
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grid.ColWidth(c), 48) << c;
    EXPECT_EQ(grid.ColWidth(3), 0);
    EXPECT_EQ(grid.RowHeight(0), 32);
}

TEST_F(CellDialogs, SizeDialogForTheWholeDocumentKeepsTheUsedRange) {
    const int lastCol = grid.LastCol(), lastRow = grid.LastRow();
    TCellSizeDialog d(grid);
    d.WholeDocument->setChecked(true);
    d.Width->setValue(1.0);
    d.accept();
    // Column 65535 also gets the new width, yet the used range must not grow to it.
    EXPECT_EQ(grid.ColWidth(65535), 32);
    EXPECT_EQ(grid.LastCol(), lastCol);
    EXPECT_EQ(grid.LastRow(), lastRow);
}

// The function editor over a cell holding a broken formula.
class ExpressionEditor : public ::testing::Test {
  protected:
    TKelvoGrid grid;
    std::unique_ptr<TExpressionEditor> ed;
    QStringList errors, asked;
    void SetUp() override {
        grid.GetCell(0, 0).SetText("4");
        // The editor opens on the current cell, B1, whose formula lacks its last operand.
        grid.ActiveCol = 1;
        grid.GetCell(1, 0).SetText("=A1 +");
        ed = std::make_unique<TExpressionEditor>(grid);
        ed->ShowError = [this](const QString& caption, const QString& text) {
            errors << caption << text;
        };
    }
    void caretToEnd() {
        QTextCursor c = ed->Expression->textCursor();
        c.movePosition(QTextCursor::End);
        ed->Expression->setTextCursor(c);
    }
};

TEST_F(ExpressionEditor, CheckShowsTheEvaluatorsErrorThenPassesTheMendedFormula) {
    maybeShoot(*ed, "expression_editor");
    EXPECT_EQ(ed->Expression->toPlainText(), "=A1 +");
    EXPECT_TRUE(ed->DuringBuild->isChecked());
    // Check reports through ShowError, which records a caption and a text, hence two entries.
    ed->Check->click();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0], "Ошибка в синтаксисе функции !");
    EXPECT_FALSE(errors[1].isEmpty());
    errors.clear();
    ed->Expression->setPlainText(QStringLiteral("=A1 + 1"));
    EXPECT_TRUE(ed->CheckSyntax());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ExpressionEditor, CatalogueFunctionAsksForParametersAndGoesInAtTheCaret) {
    // The stub builds the real parameter dialog and fills its two inputs instead of showing it.
    ed->AskParameters = [this](const QString& templ) -> std::optional<QString> {
        asked << templ;
        TAddFunctionDialog d(templ);
        maybeShoot(d, "add_function");
        if (d.Inputs.size() != 2) return std::nullopt;
        d.Inputs[0]->setText(QStringLiteral("A1"));
        d.Inputs[1]->setText(QStringLiteral("A3"));
        return d.Result();
    };
    // Category 1 holds two functions, the first being the SUM template.
    ed->Categories->setCurrentRow(1);
    ASSERT_EQ(ed->Functions->count(), 2);
    ed->Functions->setCurrentRow(0);
    EXPECT_EQ(ed->FunctionText->text(), "SUM(<первая ячейка>:<последняя ячейка>)");
    EXPECT_FALSE(ed->Description->text().isEmpty());
    // The caret is at the end, so the insertion lands after "=A1 +".
    caretToEnd();
    emit ed->Functions->itemDoubleClicked(ed->Functions->item(0));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(ed->Expression->toPlainText(), "=A1 + SUM(A1:A3)");
    EXPECT_TRUE(ed->CheckSyntax());
    // A cancelled parameter dialog inserts nothing.
    ed->AskParameters = [](const QString&) { return std::nullopt; };
    // The condition button also goes through AskParameters; a cancelled dialog inserts nothing.
    ed->Condition->click();
    EXPECT_EQ(ed->Expression->toPlainText(), "=A1 + SUM(A1:A3)");
}

TEST_F(ExpressionEditor, OkWritesTheTextAndTheCalculationChoice) {
    ed->Expression->setPlainText(QStringLiteral("="));
    caretToEnd();
    ed->AskParameters = [](const QString& templ) -> std::optional<QString> {
        EXPECT_TRUE(templ.startsWith("if (<условие>;"));
        return QStringLiteral("if (A1>0;1;2) ");
    };
    ed->Condition->click();
    // Calculating after the build stores kOptCalcAfterBuild in the cell's options.
    ed->AfterBuild->setChecked(true);
    ed->accept();
    EXPECT_EQ(ed->result(), QDialog::Accepted);
    EXPECT_EQ(grid.GetCell(1, 0).Text(), "= if (A1>0;1;2) ");
    EXPECT_EQ(grid.GetCell(1, 0).Options(), kOptCalcAfterBuild);
}

// The sheet's slots open the dialogs modally and repaint after OK.
TEST_F(CellDialogs, SheetSlotRunsTheFormatDialog) {
    TSheetWidget sheet(grid);
    // The widget is shown without appearing on screen, so modal dialogs can open in the test.
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    int changes = 0;
    sheet.OnChange = [&] { ++changes; };
    bool seen = false;
    // formatCells blocks in the modal dialog, so this timer fires inside its event loop and
    // answers it.
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<TFormatCellsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        seen = true;
        d->Vert[1]->setChecked(true);
        d->accept();
    });
    sheet.formatCells();
    EXPECT_TRUE(seen);
    // OnChange runs once after OK.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(grid.GetCell(2, 0).VertAlign(), 1);
}

}  // namespace
