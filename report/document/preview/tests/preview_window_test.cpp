// The preview window offscreen over a real report ("hello.rpt", built by the engine): captions
// and commands, bold on cells of different formats, borders on a block through the popup, the
// formula bar, saving by extension with the overwrite question, the export dialogs, template
// editing with saving, the close question and "Сформировать" into a new window.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <fstream>
#include <sstream>

#include "border_popup.h"
#include "colour_button.h"
#include "document.h"
#include "document/grid_stream.h"
#include "document/view/format_commands.h"
#include "document/view/qt/sheet_widget.h"
#include "preview_prompter.h"
#include "preview_window.h"
#include "support/test_support.h"
#include "text/cp1251.h"

using namespace zentra::report;
namespace fs = std::filesystem;

namespace {

// Cell texts and build names are stored and compared as CP1251 bytes, so UTF-8 literals in the
// tests pass through this before reaching the document.
std::string Cp(const std::string& utf8) {
    return zentra::text::utf8ToCp1251(utf8);
}
// The reverse conversion, so expectations on cell texts can be written as readable UTF-8.
std::string Utf(const std::string& cp1251) {
    return zentra::text::cp1251ToUtf8(cp1251);
}
// Reads in binary mode so that byte comparisons, such as CRLF line ends, CP1251 text and leading
// format bytes, see the file exactly as written.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Answers the window's questions from queues and records what it asked.
struct RecordingPrompter : IPreviewPrompter {
    // One record per save dialog the window opened, so tests can check which dialog appeared and
    // what name it proposed.
    struct Save {
        QString title, filter, name;
    };
    // In call order; tests clear it when they need index 0 to be the latest dialog.
    std::vector<Save> saves;
    // Consumed front first, one per dialog.
    std::deque<QString> saveAnswers;
    // Texts of both kinds of question, yes/no and yes/no/cancel, in the order asked.
    QStringList questions;
    // An empty queue answers No.
    std::deque<bool> yesNo;
    // An empty queue answers Cancel.
    std::deque<EAnswer> yesNoCancel;
    // Tests expect this to stay empty after successful saves and exports.
    QStringList errors;

    QString SaveFileName(QWidget*, const QString& title, const QString& filter,
                         const QString& name) override {
        saves.push_back({title, filter, name});
        // With no queued answer the dialog returns an empty name, which the close test treats as a
        // cancelled save dialog.
        if (saveAnswers.empty()) return {};
        QString a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
    // Always answers as if cancelled; no test here opens a file.
    QString OpenFileName(QWidget*, const QString&) override { return {}; }
    bool AskYesNo(QWidget*, const QString& text) override {
        questions << text;
        if (yesNo.empty()) return false;
        const bool a = yesNo.front();
        yesNo.pop_front();
        return a;
    }
    EAnswer AskYesNoCancel(QWidget*, const QString& text) override {
        questions << text;
        if (yesNoCancel.empty()) return EAnswer::Cancel;
        const EAnswer a = yesNoCancel.front();
        yesNoCancel.pop_front();
        return a;
    }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
};

// Each test gets its own temporary directory holding a copy of hello.rpt, loaded into doc. Open
// puts a window over doc that asks every question through the recording prompter.
class PreviewWindow : public ::testing::Test {
  protected:
    zentra::testing::TempDir dir;
    fs::path report;
    std::shared_ptr<TDocument> doc = std::make_shared<TDocument>();
    RecordingPrompter prompter;
    // A guarded pointer: it becomes null once the window is deleted, which the close test uses to
    // tell whether closing went through.
    QPointer<TfPreviewKelvoReport> w;

    void SetUp() override {
        report = dir.path() / "hello.rpt";
        // Template saving writes into this copy, so the shipped report stays as it is; the close
        // test compares against it at the end.
        fs::copy_file(fs::path(KELVO_REPORTS_DIR) / "hello.rpt", report);
        // Only loaded here; Open builds it unless asked not to, and tests that set their own cells
        // use Open(false).
        doc->LoadFromFile(report);
    }
    void TearDown() override {
        // Without this, the prompter's empty queue would answer Cancel to a close question asked
        // during teardown.
        prompter.yesNoCancel.assign(8, EAnswer::No);  // windows left in template mode close too
        // A snapshot of guarded pointers: a popup deleted together with its window turns null in
        // the list instead of dangling.
        std::vector<QPointer<QWidget>> tops;          // deleting a window deletes its popups too
        for (QWidget* top : QApplication::topLevelWidgets())
            tops.emplace_back(top);
        // Only preview windows are deleted directly; their popups go with them.
        for (const QPointer<QWidget>& top : tops)
            if (auto* p = qobject_cast<TfPreviewKelvoReport*>(top.data())) delete p;
    }
    // A window over the built report, shown offscreen.
    void Open(bool build = true) {
        // An ASSERT inside a helper returns from Open only, not from the calling test.
        if (build) {
            const BuildResult r = doc->Build();
            ASSERT_EQ(r.Status, BuildStatus::Built);
        }
        // The window shares the document through the shared pointer and gets the prompter, so no
        // real dialog is ever shown.
        w = new TfPreviewKelvoReport(doc, &prompter);
        // The file a save in template mode writes to without a dialog, as the template editing
        // test shows.
        w->ReportFileName = report;
        // With this attribute the window counts as shown and processes events, but nothing appears
        // on a display.
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->resize(1000, 700);
        w->show();
        // Lets the show and resize take effect before the test queries visibility or geometry.
        QApplication::processEvents();
    }
    // Sent to the sheet widget, so Shift with an arrow extends the selection the way a user would.
    void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(w->Sheet(), k, m);
    }
    // Columns and rows count from zero: Cell(1, 1) is B2, as the formula bar test shows.
    TCellHandle Cell(int col, int row) { return w->Grid().GetCell(col, row); }
    // Types characters the way a keyboard would, any character QTest's key table lacks too.
    static void Type(QWidget* target, const QString& text) {
        for (const QChar ch : text) {
            // Key code 0 with the character as text: the receiver sees only the text, so
            // characters that have no Qt::Key still arrive. No key release is sent.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
        }
    }
};

TEST_F(PreviewWindow, BuiltDocumentWithItsCaptionMenusShortCutsAndHiddenGridLines) {
    Open();
    BuildResult names;
    // Appended to the caption's fixed prefix; the expected title below is that prefix followed by
    // this suffix.
    names.CaptionSuffix = Cp(": \"hello\"");
    // The name the save dialog proposes, checked in the saving test.
    names.SaveFileName = "hello.sf";
    names.HtmlFileName = "hello.htm";
    w->SetBuildNames(names);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Построенный документ: \"hello\""));
    EXPECT_EQ(Utf(Cell(0, 0).Text()), "Привет, мир!");
    QStringList menus;
    for (QAction* a : w->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"Файл", "Правка", "Формат", "Справка"}));
    const std::pair<QAction*, QKeySequence> keys[] = {
        {w->aNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {w->aOpen, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {w->aSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {w->aPrint, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {w->aClose, QKeySequence(Qt::Key_Escape)},
        {w->aFind, QKeySequence(Qt::CTRL | Qt::Key_F)},
    };
    // On failure the action's text tells which command has the wrong shortcut.
    for (const auto& [a, k] : keys)
        EXPECT_EQ(a->shortcut(), k) << a->text().toStdString();
    // Grid lines start hidden; the hint tells what the button will do.
    EXPECT_FALSE(w->Sheet()->GridLines());
    // While the lines are hidden the hint offers to show them; it flips after each trigger.
    EXPECT_EQ(w->aGridLines->toolTip(), QStringLiteral("Показать сетку"));
    w->aGridLines->trigger();
    EXPECT_TRUE(w->Sheet()->GridLines());
    EXPECT_EQ(w->aGridLines->toolTip(), QStringLiteral("Скрыть сетку"));
    // Outside template editing.
    EXPECT_FALSE(w->aSaveSource->isVisible());
    EXPECT_FALSE(w->aBuild->isVisible());
    EXPECT_TRUE(w->aEditTemplate->isVisible());
    // Escape that reaches "Закрыть" while a cell is edited ends the editing and keeps the text.
    w->Sheet()->SetCurrent(0, 0);
    // Starts editing as if "z" had been typed. The close command then only ends the edit, so the
    // cell keeps its built text and the window stays open.
    w->Sheet()->StartEditing(QStringLiteral("z"));
    w->aClose->trigger();
    QApplication::processEvents();
    // Asserted so that w is not used after the window was deleted.
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->Sheet()->IsEditing());
    EXPECT_EQ(Utf(Cell(0, 0).Text()), "Привет, мир!");
    // While a cell is edited the window neither closes nor previews.
    w->Sheet()->StartEditing();
    // The test refreshes the action states itself after starting and after ending the edit.
    w->UpdateActions();
    EXPECT_FALSE(w->aClose->isEnabled());
    EXPECT_FALSE(w->aPreview->isEnabled());
    w->Sheet()->EndEditing(true);
    w->UpdateActions();
    EXPECT_TRUE(w->aClose->isEnabled());
}

TEST_F(PreviewWindow, BoldOnThreeCellsOfDifferentFormatsKeepsTheirOtherAttributes) {
    // No build: this test writes its own cells in row 4.
    Open(false);
    // A4, B4 and C4 each carry a different format. Bold must be added to each cell's own format
    // rather than one format being copied over the block.
    TCellHandle a = Cell(0, 3), b = Cell(1, 3), c = Cell(2, 3);
    a.SetText("1");
    a.SetFontStyle(kFontItalic);
    b.SetText("2");
    b.SetFillColor(0x00FFFF);
    b.SetHorzAlign(2);
    c.SetText("3");
    c.SetFontSize(16);
    c.SetFontColor(0x0000FF);
    w->Sheet()->SetCurrent(0, 3);
    EXPECT_FALSE(w->aBold->isChecked());
    // Two Shift+Right presses extend the selection from A4 to C4.
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    w->aBold->trigger();
    // Font styles are bit flags, so the italic cell keeps italic and gains bold.
    EXPECT_EQ(a.FontStyle(), kFontItalic | kFontBold);
    EXPECT_EQ(b.FontStyle(), kFontBold);
    EXPECT_EQ(b.FillColor(), 0x00FFFFu);
    EXPECT_EQ(b.HorzAlign(), 2);
    EXPECT_EQ(c.FontStyle(), kFontBold);
    EXPECT_EQ(c.FontSize(), 16);
    EXPECT_EQ(c.FontColor(), 0x0000FFu);
    // D4 shows that the selection ended at C.
    EXPECT_EQ(Cell(3, 3).FontStyle(), 0);  // outside the selection
    // The toolbar follows the current cell.
    w->Sheet()->SetCurrent(1, 3);
    // Moving to B4 updates the bold button, the alignment buttons and the fill colour button from
    // that cell.
    EXPECT_TRUE(w->aBold->isChecked());
    EXPECT_TRUE(w->aAlignCenter->isChecked());
    EXPECT_EQ(w->bFillColor->Colour(), 0x00FFFFu);
    // A font size that is not a number gives 8.
    w->cbFontSize->setCurrentText(QStringLiteral("abc"));
    emit w->cbFontSize->textActivated(QStringLiteral("abc"));
    EXPECT_EQ(b.FontSize(), 8);
    // Whole rows take no formatting.
    w->Grid().SelRows = true;
    w->UpdateActions();
    EXPECT_FALSE(w->aBold->isEnabled());
    EXPECT_FALSE(w->cbFontName->isEnabled());
    EXPECT_FALSE(w->bFontColor->isEnabled());
    w->Grid().SelRows = false;
    w->UpdateActions();
    EXPECT_TRUE(w->aBold->isEnabled());
}

TEST_F(PreviewWindow, BordersOnABlockThroughThePopup) {
    Open(false);
    // B2; with the two Shift moves below, the block is 2 by 2.
    w->Sheet()->SetCurrent(1, 1);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);  // B2:C3
    w->aBorders->trigger();
    // The same popup object is reused when aBorders is triggered again below.
    TBorderPopup* popup = w->BorderPopup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->LineStyle(), kLineThin);
    // Thick is chosen before Outline, so the outline is drawn with the thick style.
    popup->Thick->click();
    popup->Outline->click();
    const uint8_t t = kLineThick;
    // Packs one line style per side, one byte each: left in bits 0–7, top 8–15, right 16–23,
    // bottom 24–31. For example, frames(t, t, 0, 0) is t | t << 8, the top-left corner of an
    // outline.
    auto frames = [](uint8_t l, uint8_t tp, uint8_t r, uint8_t b) {
        return uint32_t{l} | uint32_t{tp} << 8 | uint32_t{r} << 16 | uint32_t{b} << 24;
    };
    // Only outer edges get lines: each corner cell has two sides set, and the inner sides stay 0.
    EXPECT_EQ(Cell(1, 1).Frames(), frames(t, t, 0, 0));
    EXPECT_EQ(Cell(2, 1).Frames(), frames(0, t, t, 0));
    EXPECT_EQ(Cell(1, 2).Frames(), frames(t, 0, 0, t));
    EXPECT_EQ(Cell(2, 2).Frames(), frames(0, 0, t, t));
    // Outside the block, untouched.
    EXPECT_EQ(Cell(3, 3).Frames(), 0u);
    // Closed so that the next trigger opens the popup anew.
    popup->close();
    // Opening again preselects thin; "no borders" clears the block.
    w->aBorders->trigger();
    // The thick choice is not remembered between openings.
    EXPECT_EQ(popup->LineStyle(), kLineThin);
    popup->None->click();
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c)
            EXPECT_EQ(Cell(c, r).Frames(), 0u);
}

TEST_F(PreviewWindow, FormulaBarShowsTheCurrentCellAndWritesWhatIsTyped) {
    Open();
    // B7 is empty in the built report.
    w->Sheet()->SetCurrent(1, 6);
    EXPECT_EQ(w->lCellName->text(), QStringLiteral("B7"));
    EXPECT_EQ(w->eCellText->text(), QString());
    w->Sheet()->SetCurrent(1, 1);
    EXPECT_EQ(w->lCellName->text(), QStringLiteral("B2"));
    // B2 shows its built value with a comma as the decimal separator.
    EXPECT_EQ(w->eCellText->text(), QStringLiteral("3,33"));
    // Typed text goes into the cell as typed, at once: a formula stays its raw text.
    w->eCellText->clear();
    w->eCellText->setFocus();
    // Sent one character at a time, so textEdited fires after each one and the cell is written at
    // once.
    Type(w->eCellText, QStringLiteral("=A2*2"));
    // Compared without conversion because ASCII bytes are the same in CP1251.
    EXPECT_EQ(Cell(1, 1).Text(), "=A2*2");
    Type(w->eCellText, QStringLiteral(" руб."));
    EXPECT_EQ(Utf(Cell(1, 1).Text()), "=A2*2 руб.");
    // A character the document cannot store is refused, the cell keeps its text.
    QStringList warnings;
    // The warning is caught here instead of being shown to a user.
    w->Sheet()->Warn = [&](const QString& t) { warnings << t; };
    QString before = w->eCellText->text();
    // U+4E2D has no CP1251 code. setText alone does not emit textEdited, hence the explicit emit
    // below.
    w->eCellText->setText(before + QChar(0x4E2D));
    emit w->eCellText->textEdited(w->eCellText->text());
    // The field goes back to its previous text.
    EXPECT_EQ(w->eCellText->text(), before);
    EXPECT_EQ(Utf(Cell(1, 1).Text()), "=A2*2 руб.");
    EXPECT_EQ(warnings.size(), 1);
    // Edited in the sheet: the formula bar follows.
    w->Sheet()->setFocus();
    w->Sheet()->SetCurrent(0, 5);
    w->Sheet()->StartEditing(QStringLiteral("x"));
    // The formula bar mirrors the text of the sheet's editor while the cell is being edited.
    EXPECT_EQ(w->eCellText->text(), QStringLiteral("x"));
    w->Sheet()->EndEditing(false);
}

TEST_F(PreviewWindow, SavingReportHtmWritesTheWebPageAndAsksBeforeReplacing) {
    Open();
    BuildResult names;
    names.SaveFileName = "hello.sf";
    w->SetBuildNames(names);
    const fs::path out = dir.path() / "report.htm";
    // The answered name ends in ".htm" while the filter offers only ".sf": the format follows the
    // name's extension.
    prompter.saveAnswers = {QString::fromStdString(out.string())};
    w->aSave->trigger();
    ASSERT_EQ(prompter.saves.size(), 1u);
    EXPECT_EQ(prompter.saves[0].title, QStringLiteral("Сохранить"));
    EXPECT_EQ(prompter.saves[0].filter, QStringLiteral("Печатная-форма (*.sf)"));
    EXPECT_EQ(prompter.saves[0].name, QStringLiteral("hello.sf"));
    const std::string html = ReadFile(out);
    // rfind with position 0 tests for a prefix; the page starts with <html> and a CRLF.
    EXPECT_EQ(html.rfind("<html>\r\n", 0), 0u) << html.substr(0, 40);
    // The page carries its text as CP1251 bytes.
    EXPECT_NE(html.find(Cp("Привет, мир!")), std::string::npos);
    // A new file raises no overwrite question.
    EXPECT_TRUE(prompter.questions.empty());

    // The file exists now: "No" leaves it as it was, "Yes" replaces it.
    Cell(0, 0).SetText(Cp("Другой текст"));
    prompter.saveAnswers = {QString::fromStdString(out.string())};
    // Answers No to the overwrite question.
    prompter.yesNo = {false};
    w->aSave->trigger();
    ASSERT_EQ(prompter.questions.size(), 1);
    // The question is the full path followed by the fixed text, which breaks its line with CRLF.
    EXPECT_EQ(prompter.questions[0], QString::fromStdString(out.string()) +
                                         QStringLiteral(" уже существует.\r\nЗаменить?"));
    // Byte for byte as before, although the cell changed.
    EXPECT_EQ(ReadFile(out), html);
    prompter.saveAnswers = {QString::fromStdString(out.string())};
    prompter.yesNo = {true};
    w->aSave->trigger();
    EXPECT_NE(ReadFile(out).find(Cp("Другой текст")), std::string::npos);

    // A name with another extension saves a print grid file; one without gets ".sf".
    prompter.saveAnswers = {QString::fromStdString((dir.path() / "plain").string())};
    w->aSave->trigger();
    EXPECT_TRUE(fs::exists(dir.path() / "plain.sf"));
    EXPECT_TRUE(prompter.errors.empty()) << prompter.errors.join("\n").toStdString();
}

TEST_F(PreviewWindow, ExportCommandsUseTheirDialogsAndFormats) {
    Open();
    // For each case: the command, the title and filter its dialog must show, the name to answer,
    // and the bytes the written file must start with.
    struct Case {
        QAction* action;
        QString title, filter, file;
        std::string magic;
    };
    const Case cases[] = {
        {w->aExportHtml, "Сохранить документ как Web страницу", "Web - cтраница (*.htm)", "a.txt",
         "<html>"},
        {w->aExportExcel, "Сохранить как документ Microsoft Excel", "*.xls;;*.xlsx", "b.xls",
         "\xD0\xCF\x11\xE0"},
        {w->aExportExcel, "Сохранить как документ Microsoft Excel", "*.xls;;*.xlsx", "c.xlsx",
         "PK"},
        {w->aExportDbf, "Сохранить как DBF  файл", "*.dbf", "d.dbf", "\x03"},
        {w->aExportPdf, "Сохранить как документ PDF", "*.pdf", "e.pdf", "%PDF"},
    };
    for (const Case& c : cases) {
        // Cleared per case so that index 0 is this command's dialog.
        prompter.saves.clear();
        const fs::path out = dir.path() / c.file.toStdString();
        prompter.saveAnswers = {QString::fromStdString(out.string())};
        c.action->trigger();
        ASSERT_EQ(prompter.saves.size(), 1u);
        EXPECT_EQ(prompter.saves[0].title, c.title);
        EXPECT_EQ(prompter.saves[0].filter, c.filter);
        EXPECT_EQ(ReadFile(out).substr(0, c.magic.size()), c.magic) << c.file.toStdString();
    }
    // Only the last case's dialog remains after the loop.
    EXPECT_EQ(prompter.saves.size(), 1u);
    EXPECT_TRUE(prompter.errors.empty()) << prompter.errors.join("\n").toStdString();
}

TEST_F(PreviewWindow, ProgressPanelFollowsTheGridsProgress) {
    Open(false);
    // As called here, the second argument picks the step. 0 opens the panel with the fourth
    // argument as maximum, 1 moves the bar to the third, and 2 hides the panel.
    w->Grid().Progress(Cp("Экспорт в HTML..."), 0, 0, 300, 0);
    EXPECT_TRUE(w->pProgress->isVisible());
    // The CP1251 text comes back as Unicode in the label.
    EXPECT_EQ(w->lProgress->text(), QStringLiteral("Экспорт в HTML..."));
    EXPECT_EQ(w->pbProgress->maximum(), 300);
    w->Grid().Progress(Cp("Экспорт в HTML..."), 1, 100, 300, 0);
    EXPECT_EQ(w->pbProgress->value(), 100);
    w->Grid().Progress(Cp("Экспорт в HTML..."), 2, 0, 0, 0);
    EXPECT_FALSE(w->pProgress->isVisible());
}

TEST_F(PreviewWindow, TemplateEditingShowsThePrintFormAndSavesTheReportFile) {
    Open();
    // The sheet switches from the built document to the print form: placeholders and formulas
    // appear as raw text.
    w->aEditTemplate->trigger();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Редактирование бланка документа"));
    EXPECT_TRUE(w->TemplateEditing());
    EXPECT_FALSE(w->TemplateChanged());
    // The [@WHO] placeholder is filled in at build time; rebuilt below it gives "мир".
    EXPECT_EQ(Utf(Cell(0, 0).Text()), "Привет, [@WHO]!");
    EXPECT_EQ(Cell(1, 1).Text(), "=ROUND(A2*10/3, 2, rsMid)");
    w->UpdateActions();
    EXPECT_TRUE(w->aSaveSource->isVisible());
    EXPECT_TRUE(w->aBuild->isVisible());
    EXPECT_FALSE(w->aEditTemplate->isVisible());

    w->Sheet()->SetCurrent(0, 0);
    // An edit through the formula bar marks the template as changed.
    w->eCellText->setText(QStringLiteral("Здравствуй, [@WHO]!"));
    emit w->eCellText->textEdited(w->eCellText->text());
    EXPECT_TRUE(w->TemplateChanged());
    w->aSave->trigger();  // into the report file it came from, no dialog
    EXPECT_TRUE(prompter.saves.empty());
    EXPECT_FALSE(w->TemplateChanged());
    // A fresh document loaded from the saved file and built shows the edit with the placeholder
    // filled, and the document name kept.
    TDocument back;
    back.LoadFromFile(report);
    back.Build();
    EXPECT_EQ(Utf(back.DocumentGrid().GetCell(0, 0).Text()), "Здравствуй, мир!");
    EXPECT_EQ(back.DocName(), "hello");
}

TEST_F(PreviewWindow, CloseQuestionOfAChangedTemplate) {
    // For each answer to the close question: whether the window must end up closed, and whether
    // the template file must exist afterwards.
    struct Case {
        EAnswer answer;
        bool giveName;  // the save dialog of "Yes" gets a name
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        {EAnswer::Cancel, false, false, false},
        {EAnswer::No, false, true, false},
        {EAnswer::Yes, true, true, true},
        {EAnswer::Yes, false, false, false},  // the save dialog was cancelled: edits stay
    };
    // Numbers the copyN.rpt targets so each case writes to its own path; SCOPED_TRACE labels
    // failures with it.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        prompter.questions.clear();
        prompter.saves.clear();
        // A new window for each case; the previous one was closed at the end of the loop.
        Open(false);
        w->EditTemplate();
        // Any cell change in template mode is enough for closing to ask the question.
        Cell(2, 2).SetText("changed");
        const fs::path source = dir.path() / ("copy" + std::to_string(n++) + ".rpt");
        prompter.yesNoCancel = {c.answer};
        // Without a queued name, the dialog of a Yes answer returns empty, as when cancelled.
        if (c.giveName) prompter.saveAnswers = {QString::fromStdString(source.string())};
        w->close();
        QApplication::processEvents();
        // Delivers pending deferred deletions, so a window that closed is gone before w is
        // checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(prompter.questions, QStringList{"Бланк документа был изменен! Сохранить?"});
        // w is null exactly when the window closed.
        EXPECT_EQ(w.isNull(), c.closes);
        // A Yes with a name writes to that file, not to the report the window was opened with.
        EXPECT_EQ(fs::exists(source), c.saved);
        if (c.answer == EAnswer::Yes) {
            ASSERT_EQ(prompter.saves.size(), 1u);
            // Yes always opens the source text dialog, even when it gets no name.
            EXPECT_EQ(prompter.saves[0].title,
                      QStringLiteral("Сохранить исходный текст отчета в файл"));
            EXPECT_EQ(prompter.saves[0].filter, QStringLiteral("Исходный текст отчета (*.rpt)"));
        }
        if (c.saved) {
            TDocument back;
            back.LoadFromFile(source);
            TKelvoGrid form;
            // The loaded print form holds the changed cell's text.
            EXPECT_NE(back.PrintForm.find("changed"), std::string::npos);
        }
        // A window that stayed open is closed with No before the next case opens a new one.
        if (w) {
            prompter.yesNoCancel = {EAnswer::No};
            w->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The report file itself was never touched.
    EXPECT_EQ(ReadFile(report), ReadFile(fs::path(KELVO_REPORTS_DIR) / "hello.rpt"));
}

TEST_F(PreviewWindow, BuildAgainOpensANewWindowWithoutTemplateEditing) {
    Open();
    w->EditTemplate();
    w->Sheet()->SetCurrent(0, 0);
    w->eCellText->setText(QStringLiteral("Здравствуй, [@WHO]!"));
    emit w->eCellText->textEdited(w->eCellText->text());
    QPointer<TfPreviewKelvoReport> built;
    // Receives the window the build creates; it is kept offscreen and remembered in built.
    w->OnNewWindow = [&](TfPreviewKelvoReport* n) {
        n->setAttribute(Qt::WA_DontShowOnScreen);
        built = n;
    };
    // The real build window runs the report's script.
    w->aBuild->trigger();  // through the real build window
    QApplication::processEvents();
    ASSERT_FALSE(built.isNull()) << prompter.errors.join("\n").toStdString();
    EXPECT_NE(built.data(), w.data());
    EXPECT_TRUE(built->isVisible());
    EXPECT_EQ(built->windowTitle(), QStringLiteral("Построенный документ: \"hello\""));
    EXPECT_FALSE(built->TemplateEditing());
    built->UpdateActions();
    EXPECT_FALSE(built->aEditTemplate->isVisible());  // no template editing in the next window
    // Built from the edited template, with the placeholder filled.
    EXPECT_EQ(Utf(built->Grid().GetCell(0, 0).Text()), "Здравствуй, мир!");
    EXPECT_EQ(Utf(built->Grid().GetCell(1, 3).Text()), "10");
    // The template window goes on editing its print form.
    EXPECT_TRUE(w->TemplateEditing());
    EXPECT_EQ(Utf(Cell(0, 0).Text()), "Здравствуй, [@WHO]!");
}

}  // namespace

// The automation server's Qt module shows a built document modally through the same helper;
// the call returns once the window is closed.
TEST_F(PreviewWindow, AutomationModuleShowsTheBuiltDocumentModally) {
    // The module path comes from the build definition. RTLD_LOCAL keeps its symbols out of the
    // global namespace.
    void* lib = ::dlopen(KELVO_REPORT_QT_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    using Preview = int (*)(const char*, const char*, const char*, const char*, const char*,
                            const char*, char*, size_t);
    // Six strings, then a buffer for a message and its size; the result is 1 on success and 0 on
    // failure, as checked below.
    auto preview = reinterpret_cast<Preview>(::dlsym(lib, "kelvo_qt_preview"));
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(doc->Build().Status, BuildStatus::Built);
    // The module shows a print grid file, so the built grid is saved first.
    const fs::path sf = dir.path() / "built.sf";
    SaveGridFile(doc->DocumentGrid(), sf);
    QString seenTitle;
    bool seenText = false;
    // The preview call blocks in the modal window's loop. This timer fires inside that loop,
    // records what the window shows and closes it, so the call returns.
    QTimer::singleShot(50, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->inherits("QMainWindow")) {
                seenTitle = top->windowTitle();
                seenText = top->findChild<QLineEdit*>() &&
                           top->findChild<QLineEdit*>()->text() == QStringLiteral("Привет, мир!");
                EXPECT_TRUE(top->isModal());
                top->close();
            }
    });
    // Receives the failure text, limited by the size passed with it.
    char message[256] = "";
    // The grid file and report file, an empty string, the save and HTML names, and the caption
    // suffix in CP1251.
    const int ok = preview(sf.c_str(), report.c_str(), "", "hello.sf", "hello.htm",
                           Cp(": \"hello\"").c_str(), message, sizeof message);
    EXPECT_EQ(ok, 1) << message;
    EXPECT_EQ(seenTitle, QStringLiteral("Построенный документ: \"hello\""));
    EXPECT_TRUE(seenText);
    // A print grid file that is not there is a message, not a crash.
    EXPECT_EQ(preview((dir.path() / "none.sf").c_str(), report.c_str(), "", "", "", "", message,
                      sizeof message),
              0);
    EXPECT_NE(std::string(message).find("none.sf"), std::string::npos) << message;
}
