// TfPreviewKelvoReport: the window a built report ends in. It owns the built print grid and
// shows it in the sheet view with the file, edit and format commands, a formatting toolbar, a
// formula bar and a progress panel. In template editing mode it edits the report's print form
// instead and can save the report file or build the report again into a new window.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <memory>

#include "document/kelvo_grid.h"
#include "export/save_as.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class QWidget;

namespace zentra::report {

class IPreviewPrompter;
class TBorderPopup;
class TColourButton;
class TDocument;
class TSheetWidget;
struct BuildResult;

class TfPreviewKelvoReport : public QMainWindow {
    Q_OBJECT
  public:
    // A window over `doc`'s built grid (taken over from the document, which stays the report it
    // came from) or, without a document, over an empty grid. `prompter` answers questions and
    // file choices (null: modal dialogs).
    explicit TfPreviewKelvoReport(std::shared_ptr<TDocument> doc,
                                  IPreviewPrompter* prompter = nullptr, QWidget* parent = nullptr);
    ~TfPreviewKelvoReport() override;

    TKelvoGrid& Grid() { return grid_; }
    TSheetWidget* Sheet() const { return sheet_; }
    const std::shared_ptr<TDocument>& Document() const { return doc_; }

    // File names and caption suffix of a build (DOCNAME + ".sf", DOCNAME + ".htm", ": "DOCNAME"").
    void SetBuildNames(const BuildResult& r);
    // The report file the document was loaded from: "Сохранить" writes the print form there.
    std::filesystem::path ReportFileName;

    // Loads a print grid file into the window.
    bool LoadFile(const QString& fileName);
    // Saves the grid in the format its kind names; the one save of the window, shared with the
    // command lines through SaveGridAs. Failures are shown; answers whether the file was written.
    bool SaveAs(const QString& fileName, EExportKind kind);
    // Enters template editing mode.
    void EditTemplate();
    bool TemplateEditing() const { return templateEditing_; }
    bool TemplateChanged() const { return templateChanged_; }
    // Refreshes the enabled and visible state of every command.
    void UpdateActions();

    // Builds the report for "Сформировать" (replaced by tests; by default through the build
    // window) and is told about every window the build opened.
    std::function<BuildResult(TDocument&)> Builder;
    std::function<void(TfPreviewKelvoReport*)> OnNewWindow;

    // Commands.
    QAction *aNew, *aOpen, *aSave, *aSaveSource, *aExportHtml, *aExportExcel, *aExportDbf,
        *aExportPdf, *aPreview, *aPageSetup, *aPrint, *aClose, *aFind, *aCellFormat, *aCellSize,
        *aEditTemplate, *aBuild, *aGridLines, *aAbout;
    // Formatting toolbar.
    QComboBox *cbFontName, *cbFontSize;
    QAction *aBold, *aItalic, *aUnderline, *aAlignLeft, *aAlignCenter, *aAlignRight, *aAlignJustify,
        *aAlignTop, *aAlignMiddle, *aAlignBottom, *aJoin, *aBorders;
    TColourButton *bFontColor, *bFillColor, *bFrameColor;
    TBorderPopup* BorderPopup() const { return borderPopup_; }
    // Formula bar and progress panel.
    QLabel* lCellName;
    QLineEdit* eCellText;
    QWidget* pProgress;
    QLabel* lProgress;
    QProgressBar* pbProgress;

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void createCommands();
    void createFormatBar();
    void createFormulaBar(QWidget* holder);
    void aNewExecute();
    void aOpenExecute();
    void aSaveExecute();
    bool aSaveSourceExecute();
    void exportTo(const QString& title, const QString& filter, const QString& defaultName);
    void aPreviewExecute();
    void aBuildExecute();
    void aAboutExecute();
    bool saveTemplateTo(const std::filesystem::path& path);
    bool confirmOverwrite(const QString& fileName);
    QString chooseSaveName(const QString& title, const QString& filter, const QString& name);
    void cellEntered();
    void gridChanged();
    void formulaTextEdited(const QString& text);
    void applyToSelection(const std::function<void(TCellHandle&)>& apply);
    void progress(std::string_view name, int state, int min, int max, int position);
    void showPages();

    std::shared_ptr<TDocument> doc_;
    IPreviewPrompter& prompter_;
    TKelvoGrid grid_;
    TSheetWidget* sheet_ = nullptr;
    TBorderPopup* borderPopup_ = nullptr;
    QToolButton* bBorders_ = nullptr;
    QString saveName_, htmlName_, captionSuffix_;
    bool templateEditing_ = false, templateChanged_ = false;
    bool showingCell_ = false;  // the toolbar follows the current cell: no change is raised
    bool batch_ = false;        // many cells change at once: one refresh afterwards
    QString lastGoodCellText_;
    QElapsedTimer pumpClock_;  // when progress last let messages through
    static constexpr int kPumpIntervalMs =
        20;  // the formula bar's last text the document can store
};

}  // namespace zentra::report
