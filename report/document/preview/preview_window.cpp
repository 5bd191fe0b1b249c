// The window's commands: files, exports, printing, template editing and closing.
#include "preview_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cassert>

#include "colour_button.h"
#include "document.h"
#include "document/grid_stream.h"
#include "document/view/format_commands.h"
#include "document/view/paging.h"
#include "document/view/qt/page_windows.h"
#include "document/view/qt/print_window.h"
#include "document/view/qt/qt_canvas.h"
#include "document/view/qt/sheet_widget.h"
#include "preview_host.h"
#include "preview_prompter.h"
#include "text/cp1251.h"

namespace zentra::report {

namespace {

const QString kTemplateCaption = QStringLiteral("Редактирование бланка документа");
const QString kDocumentCaption = QStringLiteral("Построенный документ");

// A cp1251 text for the window.
QString Shown(const std::string& cp1251) {
    return FromCp1251(cp1251);
}

// The file name as the file system takes it.
std::filesystem::path PathOf(const QString& name) {
    // toStdString yields UTF-8 bytes, and the path is built from that narrow string.
    return std::filesystem::path(name.toStdString());
}

// The first extension a filter offers ("*.htm" in "Web - cтраница (*.htm)").
QString FilterExtension(const QString& filter) {
    // For "Web - cтраница (*.htm)", star points at "*.", end runs past "htm", and mid returns
    // ".htm" with its dot. For "*.xls;;*.xlsx" only ".xls" comes back. A filter without "*." gives
    // an empty string, so the name stays as typed.
    const int star = filter.indexOf(QStringLiteral("*."));
    if (star < 0) return {};
    int end = star + 2;
    while (end < filter.size() && filter[end].isLetterOrNumber())
        ++end;
    return filter.mid(star + 1, end - star - 1);
}

}  // namespace

TfPreviewKelvoReport::TfPreviewKelvoReport(std::shared_ptr<TDocument> doc,
                                           IPreviewPrompter* prompter, QWidget* parent)
    : QMainWindow(parent),
      doc_(std::move(doc)),
      prompter_(prompter ? *prompter : DialogPrompter()) {
    // Closing deletes the window, so no holder may keep its pointer after close; closeEvent
    // ignores the event to keep it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    if (doc_) {
        // The window keeps the built grid; the document may build again for another window.
        grid_.SwapContent(doc_->DocumentGrid());
        // These defaults serve until SetBuildNames or LoadFile replace them.
        saveName_ = Shown(SafeDocumentFileName(doc_->DocName())) + QStringLiteral(".sf");
        htmlName_ = Shown(SafeDocumentFileName(doc_->DocName())) + QStringLiteral(".htm");
        captionSuffix_ = QStringLiteral(": \"") + Shown(doc_->DocName()) + QStringLiteral("\"");
    } else {
        // Without a document the names come from an empty document name, and the caption suffix
        // stays empty.
        saveName_ = Shown(SafeDocumentFileName({})) + QStringLiteral(".sf");
        htmlName_ = Shown(SafeDocumentFileName({})) + QStringLiteral(".htm");
    }
    setWindowTitle(kDocumentCaption + captionSuffix_);

    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The formula bar is made first, so it sits above the sheet in the column.
    createFormulaBar(holder);
    sheet_ = new TSheetWidget(grid_, holder);
    // A stretch of 1 gives the sheet all the spare height.
    column->addWidget(sheet_, 1);
    setCentralWidget(holder);
    // The grid lines start hidden, which matches aGridLines starting checked.
    sheet_->SetGridLines(false);
    sheet_->OnCellEnter = [this] { cellEntered(); };
    sheet_->OnChange = [this] { gridChanged(); };
    // The sheet and the grid report changes through the same handler, so both kinds of edit
    // refresh the formula bar, the view and the pages.
    grid_.OnChange = [this] { gridChanged(); };
    grid_.OnProgress = [this](std::string_view name, int state, int min, int max, int pos) {
        progress(name, state, min, max, pos);
    };

    createCommands();
    createFormatBar();

    // The progress panel lives in the status bar and stays hidden until progress reports state 0.
    pProgress = new QWidget(this);
    auto* row = new QHBoxLayout(pProgress);
    row->setContentsMargins(0, 0, 0, 0);
    lProgress = new QLabel(pProgress);
    pbProgress = new QProgressBar(pProgress);
    row->addWidget(lProgress);
    row->addWidget(pbProgress, 1);
    statusBar()->addWidget(pProgress, 1);
    pProgress->hide();

    // Tests may replace this; by default "Сформировать" builds through the build window over this
    // window.
    Builder = [this](TDocument& d) { return BuildWithWindow(d, this); };

    // Commands follow the editor and the selection the way idle-time updates would.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, &TfPreviewKelvoReport::UpdateActions);
    // Every 150 ms UpdateActions polls the editing state and the mode. The timer is a child of the
    // window and stops with it.
    idle->start(150);
    // UpdateActions touches the commands from both createCommands and createFormatBar, so it may
    // only run after both.
    showPages();
    cellEntered();
    UpdateActions();
}

TfPreviewKelvoReport::~TfPreviewKelvoReport() {
    // The grid outlives the sheet's last events; no handler may reach a half-destroyed window.
    grid_.OnChange = nullptr;
    grid_.OnProgress = nullptr;
}

void TfPreviewKelvoReport::SetBuildNames(const BuildResult& r) {
    saveName_ = Shown(r.SaveFileName);
    htmlName_ = Shown(r.HtmlFileName);
    captionSuffix_ = Shown(r.CaptionSuffix);
    // In template editing the title keeps the template caption, and only the stored suffix
    // changes.
    if (!templateEditing_) setWindowTitle(kDocumentCaption + captionSuffix_);
}

// Menus and the command toolbar: one action per command, each in its menu and on the toolbar.
void TfPreviewKelvoReport::createCommands() {
    QStyle* st = style();
    // A slot may take the checked flag, as the grid lines command does, or take nothing. An empty
    // key sequence means no shortcut.
    auto make = [this](const QString& text, auto slot, QKeySequence key = {}) {
        auto* a = new QAction(text, this);
        a->setShortcut(key);
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    aNew = make(
        QStringLiteral("Создать ..."), [this] { aNewExecute(); },
        QKeySequence(Qt::CTRL | Qt::Key_N));
    aNew->setIcon(st->standardIcon(QStyle::SP_FileIcon));
    aOpen = make(
        QStringLiteral("Открыть ..."), [this] { aOpenExecute(); },
        QKeySequence(Qt::CTRL | Qt::Key_O));
    aOpen->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    aSave = make(
        QStringLiteral("Сохранить"), [this] { aSaveExecute(); },
        QKeySequence(Qt::CTRL | Qt::Key_S));
    aSave->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    aSaveSource =
        make(QStringLiteral("Сохранить исходный текст"), [this] { aSaveSourceExecute(); });
    aExportHtml = make(QStringLiteral("Экспорт в Web страницу"), [this] {
        exportTo(QStringLiteral("Сохранить документ как Web страницу"),
                 QStringLiteral("Web - cтраница (*.htm)"), htmlName_);
    });
    aExportExcel = make(QStringLiteral("Экспорт в Microsoft Excel"), [this] {
        exportTo(QStringLiteral("Сохранить как документ Microsoft Excel"),
                 QStringLiteral("*.xls;;*.xlsx"), QFileInfo(saveName_).completeBaseName() + ".xls");
    });
    aExportDbf = make(QStringLiteral("Экспорт в DBF"), [this] {
        exportTo(QStringLiteral("Сохранить как DBF  файл"), QStringLiteral("*.dbf"),
                 QFileInfo(saveName_).completeBaseName() + ".dbf");
    });
    aExportPdf = make(QStringLiteral("Экспорт в PDF"), [this] {
        exportTo(QStringLiteral("Сохранить как документ PDF"), QStringLiteral("*.pdf"),
                 QFileInfo(saveName_).completeBaseName() + ".pdf");
    });
    aPreview = make(QStringLiteral("Предварительный промотр"), [this] { aPreviewExecute(); });
    aPreview->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    aPageSetup = make(QStringLiteral("Параметры страницы ..."), [this] {
        TPageSetupDialog d(grid_, this);
        if (d.exec() == QDialog::Accepted) showPages();
    });
    aPrint = make(
        QStringLiteral("Печать ..."), [this] { PrintWithDialog(this, grid_); },
        QKeySequence(Qt::CTRL | Qt::Key_P));
    aClose = make(
        QStringLiteral("Закрыть"),
        [this] {
            // Escape that reached the command before the idle update disabled it belongs to
            // the cell editor: it puts the cell's text back, the window stays.
            if (sheet_->IsEditing())
                sheet_->EndEditing(true);
            else
                close();
        },
        QKeySequence(Qt::Key_Escape));
    aClose->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    aFind = make(
        QStringLiteral("Поиск ..."), [this] { sheet_->FindDialog(); },
        QKeySequence(Qt::CTRL | Qt::Key_F));
    aCellFormat = make(QStringLiteral("Формат ячейки ..."), [this] {
        sheet_->formatCells();
        cellEntered();  // the toolbar shows what the dialog changed
    });
    aCellSize = make(QStringLiteral("Размер ячеек"), [this] {
        sheet_->cellSizes();
        cellEntered();
    });
    aEditTemplate = make(QStringLiteral("Редактировать бланк отчета"), [this] { EditTemplate(); });
    aBuild = make(QStringLiteral("Сформировать"), [this] { aBuildExecute(); });
    aBuild->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
    aGridLines = make(QStringLiteral("Скрыть сетку"), [this](bool hidden) {
        sheet_->SetGridLines(!hidden);
        aGridLines->setToolTip(hidden ? QStringLiteral("Показать сетку")
                                      : QStringLiteral("Скрыть сетку"));
    });
    aGridLines->setCheckable(true);
    // setChecked emits toggled, not triggered, so the slot does not run here; the sheet's grid
    // lines were already turned off in the constructor.
    aGridLines->setChecked(true);  // grid lines start hidden
    aGridLines->setToolTip(QStringLiteral("Показать сетку"));
    aAbout = make(QStringLiteral("О программе ..."), [this] { aAboutExecute(); });

    // The menus and the toolbar share the same QAction objects, so enabling or hiding a command
    // changes both.
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    for (QAction* a : {aNew, aOpen, aSave, aSaveSource})
        file->addAction(a);
    file->addSeparator();
    for (QAction* a : {aExportHtml, aExportExcel, aExportDbf, aExportPdf})
        file->addAction(a);
    file->addSeparator();
    for (QAction* a : {aPreview, aPageSetup, aPrint})
        file->addAction(a);
    file->addSeparator();
    file->addAction(aClose);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("Правка"));
    edit->addAction(aFind);
    edit->addSeparator();
    edit->addAction(aEditTemplate);
    edit->addAction(aBuild);
    QMenu* format = menuBar()->addMenu(QStringLiteral("Формат"));
    for (QAction* a : {aCellFormat, aCellSize, aGridLines})
        format->addAction(a);
    QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
    help->addAction(aAbout);

    QToolBar* bar = addToolBar(QStringLiteral("Команды"));
    bar->setObjectName(QStringLiteral("Commands"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Actions with an icon become icon-only buttons, except aBuild. Actions without an icon show
    // their icon text, which is set below; the toolbar buttons pick up that text after they are
    // made.
    auto iconOnly = [this, bar](QAction* a) {
        bar->addAction(a);
        if (!a->icon().isNull() && a != aBuild)  // the template's main command keeps its name
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
                b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    };
    for (QAction* a : {aNew, aOpen, aSave, aSaveSource})
        iconOnly(a);
    bar->addSeparator();
    for (QAction* a : {aExportHtml, aExportExcel, aExportDbf, aExportPdf})
        iconOnly(a);
    bar->addSeparator();
    for (QAction* a : {aPreview, aPageSetup, aPrint, aFind, aCellFormat, aCellSize, aGridLines,
                       aEditTemplate, aBuild, aAbout, aClose})
        iconOnly(a);
    // Short labels where the toolbar would otherwise carry the whole menu text.
    const std::pair<QAction*, QString> labels[] = {
        {aExportHtml, QStringLiteral("HTML")},    {aExportExcel, QStringLiteral("Excel")},
        {aExportDbf, QStringLiteral("DBF")},      {aExportPdf, QStringLiteral("PDF")},
        {aPageSetup, QStringLiteral("Страница")}, {aPrint, QStringLiteral("Печать")},
        {aFind, QStringLiteral("Поиск")},         {aCellFormat, QStringLiteral("Формат")},
        {aCellSize, QStringLiteral("Размер")},    {aGridLines, QStringLiteral("Сетка")},
        {aEditTemplate, QStringLiteral("Бланк")}, {aAbout, QStringLiteral("?")},
        {aSaveSource, QStringLiteral("Текст")},   {aBuild, QStringLiteral("Сформировать")}};
    for (const auto& [a, label] : labels)
        a->setIconText(label);
    // The formatting toolbar, made next by createFormatBar, starts a new row.
    addToolBarBreak();
}

void TfPreviewKelvoReport::UpdateActions() {
    const bool editing = sheet_->IsEditing();
    // While a cell is being edited, Preview and Close are off, so Escape reaches the cell editor.
    aPreview->setEnabled(!editing);
    aClose->setEnabled(!editing);
    // Save source and Build exist only in template editing. Edit template exists only outside it,
    // and only when the document allows it.
    aSaveSource->setVisible(templateEditing_);
    aSaveSource->setEnabled(templateEditing_);
    aBuild->setVisible(templateEditing_);
    aBuild->setEnabled(templateEditing_ && doc_ != nullptr);
    const bool mayEdit = !templateEditing_ && doc_ && doc_->TemplateMayBeEdited;
    aEditTemplate->setVisible(mayEdit);
    aEditTemplate->setEnabled(mayEdit);
    // Every formatting control follows the single answer of FormattingAllowed.
    const bool formatting = FormattingAllowed(grid_);
    for (QAction* a :
         {aBold, aItalic, aUnderline, aAlignLeft, aAlignCenter, aAlignRight, aAlignJustify,
          aAlignTop, aAlignMiddle, aAlignBottom, aJoin, aBorders, aCellFormat})
        a->setEnabled(formatting);
    cbFontName->setEnabled(formatting);
    cbFontSize->setEnabled(formatting);
    for (TColourButton* b : {bFontColor, bFillColor, bFrameColor})
        b->setEnabled(formatting);
}

void TfPreviewKelvoReport::showPages() {
    // Page breaks are recomputed from the grid's page settings after every change, after page
    // setup and after the preview.
    sheet_->SetPages(ComputePages(grid_, PageGeometryOf(grid_.GetPageSettings())));
}

void TfPreviewKelvoReport::gridChanged() {
    // This is set even during a batch; EditTemplate clears it again after its own load.
    if (templateEditing_) templateChanged_ = true;
    // In a batch the caller calls gridChanged once it is done, so per-cell refreshes are skipped.
    if (batch_) return;
    // While the formula bar has focus, its text is what the user is typing and is not overwritten.
    if (!eCellText->hasFocus()) {  // edited in the sheet: the formula bar follows
        lastGoodCellText_ = FromCp1251(grid_.GetActiveCell().Text());
        if (eCellText->text() != lastGoodCellText_) eCellText->setText(lastGoodCellText_);
    }
    sheet_->Invalidate();
    showPages();
}

void TfPreviewKelvoReport::progress(std::string_view name, int state, int min, int max,
                                    int position) {
    // State 0 starts a task by setting the label and range and showing the panel. State 1 moves
    // the bar. Any other state hides the panel and resets the bar.
    switch (state) {
        case 0:
            lProgress->setText(Shown(std::string(name)));
            pbProgress->setRange(position, std::max(position, max));
            pbProgress->setValue(min);
            pProgress->show();
            break;
        case 1:
            pbProgress->setValue(min);
            break;
        default:
            pProgress->hide();
            pbProgress->reset();
            break;
    }
    // The panel is painted while the work goes on, at most every 20 ms: an export reports
    // every row.
    if (state != 1 || !pumpClock_.isValid() || pumpClock_.elapsed() >= kPumpIntervalMs) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        pumpClock_.start();
    }
}

// "Создать": an empty sheet.
void TfPreviewKelvoReport::aNewExecute() {
    sheet_->EndEditing(false);
    // Clearing the grid raises changes, and in template editing it marks the form as changed.
    grid_.Clear();
    sheet_->SetCurrent(0, 0);
    gridChanged();
}

// "Открыть": a print grid file chosen by the user.
void TfPreviewKelvoReport::aOpenExecute() {
    const QString name = prompter_.OpenFileName(this, QStringLiteral("Печатная-форма *.sf"));
    // An empty name means the user cancelled, and nothing is loaded.
    if (!name.isEmpty()) LoadFile(name);
}

bool TfPreviewKelvoReport::LoadFile(const QString& fileName) {
    sheet_->EndEditing(false);
    try {
        LoadGridFile(grid_, PathOf(fileName));
    } catch (const std::exception& e) {
        // A failed load answers false after showing the file name and the error.
        prompter_.ShowError(this, fileName + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return false;
    }
    // Only a window without a document takes its names from the file. For "a.b.sf"
    // completeBaseName gives "a.b", which becomes "a.b.sf", "a.b.htm" and the caption suffix ':
    // "a.b"'.
    if (!doc_) {
        const QString base = QFileInfo(fileName).completeBaseName();
        saveName_ = base + QStringLiteral(".sf");
        htmlName_ = base + QStringLiteral(".htm");
        captionSuffix_ = QStringLiteral(": \"") + base + QStringLiteral("\"");
        if (!templateEditing_) setWindowTitle(kDocumentCaption + captionSuffix_);
    }
    sheet_->SetCurrent(0, 0);
    sheet_->ScrollTo(0, 0);
    gridChanged();
    return true;
}

bool TfPreviewKelvoReport::SaveAs(const QString& fileName, EExportKind kind) {
    sheet_->EndEditing(false);
    const TExportOutcome r = SaveGridAs(grid_, PathOf(fileName), kind);
    if (!r.Ok) {
        prompter_.ShowError(this,
                            fileName + QStringLiteral(": ") + QString::fromStdString(r.Message));
        return false;
    }
    // Each warning replaces the previous status message, so the last one stays visible for 5 s.
    for (const std::string& w : r.Warnings)
        statusBar()->showMessage(QString::fromStdString(w), 5000);
    return true;
}

QString TfPreviewKelvoReport::chooseSaveName(const QString& title, const QString& filter,
                                             const QString& name) {
    QString chosen = prompter_.SaveFileName(this, title, filter, name);
    if (chosen.isEmpty()) return {};
    // A name typed without an extension gets the one of the dialog's filter.
    if (QFileInfo(chosen).suffix().isEmpty()) chosen += FilterExtension(filter);
    return confirmOverwrite(chosen) ? chosen : QString();
}

bool TfPreviewKelvoReport::confirmOverwrite(const QString& fileName) {
    // Only an existing file raises a question; answering no cancels the save.
    if (!QFileInfo::exists(fileName)) return true;
    return prompter_.AskYesNo(this, fileName + QStringLiteral(" уже существует.\r\nЗаменить?"));
}

// "Сохранить": the print form into its report file in template editing, else the document by
// the chosen extension.
void TfPreviewKelvoReport::aSaveExecute() {
    sheet_->EndEditing(false);
    if (templateEditing_) {
        // With no report file to write back to, the user names one through the source save.
        if (ReportFileName.empty())
            aSaveSourceExecute();  // no file to go back to: the user names one
        else
            saveTemplateTo(ReportFileName);
        return;
    }
    // The kind comes from the chosen name's extension through ExportKindOf, not from the filter.
    const QString name = chooseSaveName(QStringLiteral("Сохранить"),
                                        QStringLiteral("Печатная-форма (*.sf)"), saveName_);
    if (!name.isEmpty()) SaveAs(name, ExportKindOf(PathOf(name)));
}

// "Сохранить исходный текст": the report with the edited print form under a chosen name.
bool TfPreviewKelvoReport::aSaveSourceExecute() {
    sheet_->EndEditing(false);
    // A false answer here keeps the window open in closeEvent.
    if (!templateEditing_ || !doc_) return false;
    const QString name =
        chooseSaveName(QStringLiteral("Сохранить исходный текст отчета в файл"),
                       QStringLiteral("Исходный текст отчета (*.rpt)"),
                       QFileInfo(saveName_).completeBaseName() + QStringLiteral(".rpt"));
    if (name.isEmpty()) return false;
    return saveTemplateTo(PathOf(name));
}

bool TfPreviewKelvoReport::saveTemplateTo(const std::filesystem::path& path) {
    // templateEditing_ is only set by EditTemplate after it has checked doc_, so a document is
    // present whenever the mode is on.
    assert(doc_ && templateEditing_);
    try {
        // The document takes the edited form before it is written, so a failed write still leaves
        // the edited form in the document while templateChanged_ stays true.
        doc_->PrintForm = SaveGridStream(grid_);
        doc_->SaveToFile(path);
    } catch (const std::exception& e) {
        prompter_.ShowError(this, QString::fromStdString(path.string()) + QStringLiteral(": ") +
                                      QString::fromUtf8(e.what()));
        return false;
    }
    // The changed flag is cleared only after the file was written.
    templateChanged_ = false;
    return true;
}

void TfPreviewKelvoReport::exportTo(const QString& title, const QString& filter,
                                    const QString& defaultName) {
    sheet_->EndEditing(false);
    const QString name = chooseSaveName(title, filter, defaultName);
    if (name.isEmpty()) return;
    // The HTML filter keeps the default kind. With the Excel filter, "out.xlsx" gives Xlsx, while
    // "out" becomes "out.xls" in chooseSaveName and gives Xls.
    EExportKind kind = EExportKind::Html;
    const EExportKind byName = ExportKindOf(PathOf(name));
    if (filter.contains(QStringLiteral("*.xls")))
        kind = byName == EExportKind::Xlsx ? EExportKind::Xlsx : EExportKind::Xls;
    else if (filter.contains(QStringLiteral("*.dbf")))
        kind = EExportKind::Dbf;
    else if (filter.contains(QStringLiteral("*.pdf")))
        kind = EExportKind::Pdf;
    SaveAs(name, kind);
}

void TfPreviewKelvoReport::aPreviewExecute() {
    if (sheet_->IsEditing()) return;
    // The print window runs modally on the stack over the same grid, and the pages are recomputed
    // once it closes.
    TPreviewWindow p(grid_, this);
    p.showMaximized();
    p.exec();
    showPages();
}

// Template editing: the print form in raw view, hatched where values and formulas go.
void TfPreviewKelvoReport::EditTemplate() {
    if (!doc_) return;
    sheet_->EndEditing(false);
    // The mode is set first, so the load below counts as template edits in gridChanged.
    templateEditing_ = true;
    setWindowTitle(kTemplateCaption);
    // The load is batched: the grid is cleared and filled without a refresh per cell, then
    // refreshed once by gridChanged.
    batch_ = true;
    grid_.Clear();
    // Raw view shows the print form itself rather than built values.
    sheet_->SetRawData(true);
    try {
        if (!doc_->PrintForm.empty()) LoadGridStream(grid_, doc_->PrintForm);
    } catch (const std::exception& e) {
        // After a failed load the window stays in template editing with whatever the grid holds.
        prompter_.ShowError(this, QString::fromUtf8(e.what()));
    }
    batch_ = false;
    sheet_->SetCurrent(0, 0);
    sheet_->ScrollTo(0, 0);
    gridChanged();
    // The load itself is not an edit, so the flag is reset after the single refresh.
    templateChanged_ = false;
    // The commands switch at once instead of waiting up to 150 ms for the timer.
    UpdateActions();
}

// "Сформировать": the edited print form built into a new window without template editing.
void TfPreviewKelvoReport::aBuildExecute() {
    if (!templateEditing_ || !doc_) return;
    sheet_->EndEditing(false);
    // The document takes the edited form. Turning off TemplateMayBeEdited hides Edit template in
    // the new window, because UpdateActions checks that flag.
    doc_->PrintForm = SaveGridStream(grid_);
    doc_->TemplateMayBeEdited = false;
    TPreviewHostOptions options;
    options.Prompter = &prompter_;
    options.ReportFileName = ReportFileName;
    // Tests see the window the build opens through OnNewWindow.
    options.OnWindow = OnNewWindow;
    try {
        // A throwing Builder or host is caught below, and this window stays in template editing.
        const BuildResult r = Builder(*doc_);
        const THostOutcome out = CarryOutBuildResult(doc_, r, options);
        // A stopped build answers Ok without a window, so only a failed one is shown.
        if (!out.Ok) prompter_.ShowError(this, QString::fromUtf8(out.Message));
    } catch (const std::exception& e) {
        prompter_.ShowError(this, QString::fromUtf8(e.what()));
    }
}

void TfPreviewKelvoReport::aAboutExecute() {
    QMessageBox::about(this, QStringLiteral("О программе"),
                       QStringLiteral("<b>KelvoReport</b><br>Генератор отчётов: сценарии отчётов, "
                                      "печатные формы, просмотр, печать и экспорт в HTML, "
                                      "Excel, DBF и PDF."));
}

// In template editing a changed print form is offered for saving first.
void TfPreviewKelvoReport::closeEvent(QCloseEvent* e) {
    // Ending the edit puts a typed cell text into the grid, so it counts as a change before the
    // question is asked.
    if (sheet_->IsEditing()) sheet_->EndEditing(false);
    // Only a changed print form in template editing is offered for saving.
    if (templateEditing_ && templateChanged_) {
        switch (prompter_.AskYesNoCancel(
            this, QStringLiteral("Бланк документа был изменен! Сохранить?"))) {
            case EAnswer::Cancel:
                e->ignore();
                return;
            case EAnswer::Yes:
                // A save that was cancelled or failed keeps the window, or the edits would go.
                if (!aSaveSourceExecute()) {
                    e->ignore();
                    return;
                }
                break;
            case EAnswer::No:
                break;
        }
    }
    // An accepted close deletes the window, because WA_DeleteOnClose is set.
    e->accept();
}

}  // namespace zentra::report
