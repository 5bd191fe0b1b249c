// What happens to a built document: the one place that carries out BuildResult::Next for every
// host (kelvo-view, kelvo-report with a display, the automation object with a display). It
// prints at once, shows the preview modally (returning when it closes) or shows it as a window
// of its own.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace zentra::report {

class IPreviewPrompter;
class TDocument;
class TfPreviewKelvoReport;
struct BuildResult;

struct TPreviewHostOptions {
    std::filesystem::path ReportFileName;  // where "Сохранить" puts an edited print form
    std::string PrinterName;               // for printing at once (empty: the default printer)
    IPreviewPrompter* Prompter = nullptr;  // null: modal dialogs
    QWidget* Parent = nullptr;
    // Told about the window before it is shown (tests and screenshots take it here).
    std::function<void(TfPreviewKelvoReport*)> OnWindow;
};

struct THostOutcome {
    bool Ok = true;
    std::string Message;  // UTF-8, when not Ok
    // The window left open (shown as a window of its own); null otherwise.
    TfPreviewKelvoReport* Window = nullptr;
};

// Carries out r.Next for the document just built (its grid goes to the window). A failed build
// answers its message; Nothing (aborted or stopped) answers Ok without a window.
THostOutcome CarryOutBuildResult(const std::shared_ptr<TDocument>& doc, const BuildResult& r,
                                 const TPreviewHostOptions& options);

// Builds the document through the build window (progress and cancel) over `parent`.
BuildResult BuildWithWindow(TDocument& doc, QWidget* parent);

// Both: the build window, then the step its result names.
THostOutcome BuildAndShow(const std::shared_ptr<TDocument>& doc,
                          const TPreviewHostOptions& options);

}  // namespace zentra::report
