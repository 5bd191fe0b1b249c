/*
 * Carries a finished report build to its next step. A failed build becomes an outcome holding the
 * build's message in UTF-8, a print step sends the document grid to the configured printer, and
 * the show steps open a preview window. A child window is shown and returned at once, while a
 * modal one runs a local event loop until the window is destroyed. BuildAndShow chains the build,
 * run with a progress window, to this handling.
 */
#include "preview_host.h"

#include <QEventLoop>
#include <QPointer>

#include "build_visual.h"
#include "document.h"
#include "document/view/qt/print_output.h"
#include "preview_window.h"
#include "text/cp1251.h"

namespace zentra::report {

namespace {

// The build's own message (cp1251) for the caller.
std::string FailureText(const BuildResult& r) {
    // Only compile and run errors carry a message; it arrives in Windows-1251 and is converted for
    // the caller.
    switch (r.Status) {
        case BuildStatus::CompileError:
        case BuildStatus::RunError:
            return text::cp1251ToUtf8(r.Message);
        default:
            return {};
    }
}

}  // namespace

THostOutcome CarryOutBuildResult(const std::shared_ptr<TDocument>& doc, const BuildResult& r,
                                 const TPreviewHostOptions& options) {
    // doc must be non-null; the print and window steps use it directly.
    assert(doc);
    THostOutcome out;
    if (r.Status == BuildStatus::CompileError || r.Status == BuildStatus::RunError) {
        out.Ok = false;
        out.Message = FailureText(r);
        return out;
    }
    switch (r.Next) {
        case BuildNextStep::Nothing:
            return out;
        case BuildNextStep::Print: {
            // Printing opens no window, and its success flag and message become the outcome.
            const TPrintOutcome p = PrintToPrinter(doc->DocumentGrid(), options.PrinterName, {});
            out.Ok = p.Ok;
            out.Message = p.Message;
            return out;
        }
        case BuildNextStep::ShowModal:
        case BuildNextStep::ShowChild:
            break;
    }
    auto* w = new TfPreviewKelvoReport(doc, options.Prompter, options.Parent);
    // With a parent, the preview is still made a separate top-level window rather than a child
    // widget inside the parent.
    if (options.Parent) w->setWindowFlag(Qt::Window);
    w->SetBuildNames(r);
    w->ReportFileName = options.ReportFileName;
    w->resize(1000, 700);
    // OnWindow sees the window before it is shown.
    if (options.OnWindow) options.OnWindow(w);
    if (r.Next == BuildNextStep::ShowChild) {
        w->show();
        out.Window = w;
        return out;
    }
    // Modal: the caller goes on when the window has closed (it frees itself).
    QPointer<TfPreviewKelvoReport> alive(w);
    w->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    w->show();
    if (alive) loop.exec();
    return out;
}

BuildResult BuildWithWindow(TDocument& doc, QWidget* parent) {
    // The progress window lives on the stack only for the duration of the build.
    TfBuildVisual visual(doc.DocName(), parent);
    return doc.Build(false, &visual);
}

THostOutcome BuildAndShow(const std::shared_ptr<TDocument>& doc,
                          const TPreviewHostOptions& options) {
    const BuildResult r = BuildWithWindow(*doc, options.Parent);
    return CarryOutBuildResult(doc, r, options);
}

}  // namespace zentra::report
