// KelvoReportQt.so, preview half: the built document in the report preview window, shown
// modally; the call returns when the user has closed it. The document crosses over as a print
// grid file beside the report file it was built from, which template editing needs.
#include <QApplication>
#include <clocale>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "document.h"
#include "document/grid_stream.h"
#include "document/view/qt/print_output.h"
#include "kvauto.h"
#include "preview_host.h"
#include "qt_message.h"

using kelvo::automation::Tell;

namespace zr = zentra::report;

extern "C" {

// Shows the print grid file `sf` (built from the report file `rpt`, library folder `libdir`) in
// the preview window with the build's names (cp1251); 1 when it was shown and closed, else 0
// with the reason (UTF-8) in `message`.
KV_EXPORT int kelvo_qt_preview(const char* sf, const char* rpt, const char* libdir,
                               const char* saveName, const char* htmlName,
                               const char* captionSuffix, char* message, size_t size) {
    try {
        if (QCoreApplication::instance() &&
            !qobject_cast<QApplication*>(QCoreApplication::instance())) {
            Tell(
                "the host's Qt application has no widgets; the preview window needs a "
                "QApplication",
                message, size);
            return 0;
        }
        const std::string locale = std::setlocale(LC_ALL, nullptr);
        zr::EnsurePrintApplication();
        std::setlocale(LC_ALL, locale.c_str());
        auto doc = std::make_shared<zr::TDocument>();
        // Quick and cell reports come without a report file: nothing to edit as a template.
        if (rpt && *rpt) doc->LoadFromFile(rpt);
        doc->LibraryFolder = libdir ? libdir : "";
        zr::LoadGridFile(doc->DocumentGrid(), sf);
        zr::BuildResult r;
        r.Status = zr::BuildStatus::Built;
        r.Next = zr::BuildNextStep::ShowModal;
        r.SaveFileName = saveName ? saveName : "";
        r.HtmlFileName = htmlName ? htmlName : "";
        r.CaptionSuffix = captionSuffix ? captionSuffix : "";
        zr::TPreviewHostOptions options;
        options.ReportFileName = rpt ? rpt : "";
        const zr::THostOutcome out = zr::CarryOutBuildResult(doc, r, options);
        if (out.Ok) return 1;
        Tell(out.Message, message, size);
    } catch (const std::exception& e) {
        Tell(e.what(), message, size);
    } catch (...) {
        Tell("unexpected failure in the preview window", message, size);
    }
    return 0;
}

}  // extern "C"
