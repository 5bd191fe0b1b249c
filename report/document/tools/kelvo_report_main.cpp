// kelvo-report: builds a report file into a print grid file without any window.
//   kelvo-report build FILE.rpt [--libdir DIR] [--var NAME:TYPE=VALUE]... -o OUT.sf
//   ... without -o, with a display: the build window, then the preview window.
//   ... with -o and a display (or KELVO_DIALOG_ANSWERS naming answers for an unattended run),
//   the report's own dialogs are shown (runtime/README.md).
//   ... -o OUT.htm|.html|.xls|.xlsx|.dbf|.pdf: the built document exported by the output's
//   extension (PDF pages chosen by [--from N] [--to M]).
// Compile and run-time errors go to standard error (as UTF-8) with a non-zero exit status:
// 1 build failed, 2 wrong command line, 3 aborted by the script. Texts of the script run are
// cp1251 and converted here; file and set-up errors are UTF-8 already (rule in doc_engine.h).
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "document.h"
#include "export/save_as.h"
#include "formula_runtime.h"
#include "grid_stream.h"
#include "text/cp1251.h"
#include "var_option.h"
#include "view/print_range.h"
#ifdef KELVO_WITH_PRINT
#include "view/qt/print_output.h"
#endif
#ifdef KELVO_WITH_PREVIEW
#include <QApplication>
#include <clocale>

#include "preview_host.h"
#endif

namespace zr = zentra::report;
namespace zs = zentra::script;
namespace zt = zentra::text;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitAborted = 3;

int Usage() {
    std::cerr
        << "usage: kelvo-report build FILE.rpt [--libdir DIR] [--var NAME:TYPE=VALUE]... "
           "-o OUT.sf\n       ... -o OUT.htm|.html|.xls|.xlsx|.dbf|.pdf [--from N] [--to "
           "M]\n       ... without -o (with a display): the build and preview windows\nTYPE is "
           "INTEGER, DOUBLE, "
           "BOOLEAN, PCHAR or VARIANT.\n";
    return kExitUsage;
}

// cp1251 text of the script run for the terminal.
std::string Shown(const std::string& cp1251) {
    std::string s = zt::cp1251ToUtf8(cp1251);
    for (auto& c : s)
        if (c == '\r') c = '\n';
    return s;
}

// With a display and no -o the build window and the preview window show the report.
bool HasDisplay() {
#ifdef KELVO_WITH_PREVIEW
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
#endif
    return false;
}

#ifdef KELVO_WITH_PREVIEW
// The build window, then the step the build names; the program ends with the last window.
int ShowInPreview(int argc, char** argv, const std::shared_ptr<zr::TDocument>& doc,
                  const std::string& input) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    zr::TPreviewHostOptions options;
    options.ReportFileName = input;
    const zr::THostOutcome out = zr::BuildAndShow(doc, options);
    int code = 0;
    if (!out.Ok) {
        std::cerr << "kelvo-report: " << input << ": " << out.Message << '\n';
        code = kExitFailed;
    } else if (out.Window) {
        code = QApplication::exec();
    }
    zs::ReleaseFormulaRuntime();
    return code;
}
#endif

#ifdef KELVO_WITH_PREVIEW
// The application that report dialogs need while a report builds into a file: with a display,
// or offscreen when KELVO_DIALOG_ANSWERS answers them. Null otherwise: no Qt is started.
std::unique_ptr<QApplication> DialogHost(int& argc, char** argv) {
    const bool answers = !qEnvironmentVariableIsEmpty("KELVO_DIALOG_ANSWERS");
    if (!HasDisplay() && !answers) return nullptr;
    if (!HasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<QApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return app;
}
#endif

class StderrSink : public zs::VMErrorSink {
  public:
    void showRunTimeError(const std::string& text) override { std::cerr << Shown(text) << '\n'; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "build") return Usage();
    const std::string input = argv[2];
    std::string output;
    const auto docPtr = std::make_shared<zr::TDocument>();
    zr::TDocument& doc = *docPtr;
    std::string libdir;
    zr::TPrintRange range;  // pages of a PDF output
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--libdir" && i + 1 < argc) {
            libdir = argv[++i];
        } else if (a == "--var" && i + 1 < argc) {
            const std::string bad = zr::ParseVarOption(argv[++i], doc.ExternalVariables);
            if (!bad.empty()) {
                std::cerr << "kelvo-report: " << bad << '\n';
                return kExitUsage;
            }
        } else if (a == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (bool bad = false; zr::ReadRangeOption(argc, argv, i, range, bad)) {
            if (bad) return Usage();
        } else {
            return Usage();
        }
    }
    if (range.To < range.From) return Usage();
    if (output.empty() && !HasDisplay()) return Usage();
    try {
        doc.LoadFromFile(input);
    } catch (const std::exception& e) {
        std::cerr << "kelvo-report: " << input << ": " << e.what() << '\n';
        return kExitFailed;
    }
    if (!libdir.empty()) {
        if (libdir.back() != '/' && libdir.back() != '\\') libdir += '/';
        doc.LibraryFolder = libdir;
    }
#ifdef KELVO_WITH_PREVIEW
    if (output.empty()) return ShowInPreview(argc, argv, docPtr, input);
    const std::unique_ptr<QApplication> dialogHost = DialogHost(argc, argv);
#endif
    StderrSink sink;
    doc.ErrorSink = &sink;
    doc.OnScriptMessage = [](int, const std::string& text, int, int) {
        std::cerr << Shown(text) << '\n';
    };
    zr::BuildResult r;
    try {
        r = doc.Build();
    } catch (const std::exception& e) {
        std::cerr << "kelvo-report: " << e.what() << '\n';
        return kExitFailed;
    }
    // Formula look-ups are over: their database connection closes now, not at exit.
    zs::ReleaseFormulaRuntime();
    switch (r.Status) {
        case zr::BuildStatus::Built:
            break;
        case zr::BuildStatus::Aborted:
            std::cerr << "kelvo-report: the script aborted the report (AbortShowReport)\n";
            return kExitAborted;
        case zr::BuildStatus::Stopped:
            std::cerr << "kelvo-report: the script was stopped\n";
            return kExitFailed;
        default:
            // Messages were already written by the sinks above.
            return kExitFailed;
    }
    // The format follows the output's extension; a failure leaves an existing file as it was.
    // Export messages are UTF-8 already (see EngineError for which texts are cp1251).
    const zr::TExportOutcome saved =
        zr::SaveGridAs(doc.DocumentGrid(), output, zr::ExportKindOf(output), range);
    for (const auto& w : saved.Warnings)
        std::cerr << "kelvo-report: " << output << ": " << w << '\n';
    if (saved.Ok) return 0;
    std::cerr << "kelvo-report: " << output << ": " << saved.Message << '\n';
    return kExitFailed;
}
