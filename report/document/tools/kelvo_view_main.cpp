// kelvo-view: the report preview window from the command line.
//   kelvo-view FILE.sf                       a print grid file
//   kelvo-view --template FILE.rpt           the report's print form in template editing mode
//   kelvo-view --build FILE.rpt [--libdir DIR] [--var NAME:TYPE=VALUE]...
//                                            the build window, then the built document
// --screenshot OUT.png lays the window out offscreen at 1000 x 700, saves its picture and exits;
// --screenshot-preview and --screenshot-setup picture the page preview and the page settings.
#include <QApplication>
#include <QPointer>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "document.h"
#include "document/grid_stream.h"
#include "document/view/qt/cell_dialogs.h"
#include "document/view/qt/expression_editor.h"
#include "document/view/qt/page_windows.h"
#include "document/view/qt/sheet_widget.h"
#include "formula_runtime.h"
#include "preview_host.h"
#include "preview_window.h"
#include "text/cp1251.h"
#include "var_option.h"

using namespace zentra::report;

namespace {

// Prints the accepted command forms on standard error and answers 2, the exit code for bad
// arguments; main returns this value directly wherever the arguments don't fit.
int usage() {
    std::cerr << "usage: kelvo-view FILE.sf [--screenshot OUT.png] [--screenshot-preview OUT.png]\n"
                 "                [--screenshot-setup OUT.png] [--screenshot-format OUT.png]\n"
                 "                [--screenshot-sizes OUT.png] [--screenshot-functions OUT.png]\n"
                 "       kelvo-view --template FILE.rpt [--screenshot OUT.png]\n"
                 "       kelvo-view --build FILE.rpt [--libdir DIR] [--var NAME:TYPE=VALUE]... "
                 "[--screenshot OUT.png]\n";
    return 2;
}

// The pictures asked for on the command line.
struct Shots {
    // Each field holds the output path of one picture; an empty text means that picture was not
    // asked for.
    std::string window, preview, setup, format, sizes, functions;
    // True when at least one picture path is set; main uses it to choose the offscreen platform
    // and to exit after saving instead of entering the event loop.
    bool Any() const {
        return !window.empty() || !preview.empty() || !setup.empty() || !format.empty() ||
               !sizes.empty() || !functions.empty();
    }
};

// Pictures of the window and, when asked, of the page preview, the page settings dialog and
// the cell dialogs over the current cell.
bool SaveShots(TfPreviewKelvoReport& w, const Shots& shots) {
    // An empty path counts as success, so pictures that were not asked for never fail the run; a
    // picture that cannot be written is reported and answers false.
    auto save = [](QWidget& widget, const std::string& out) {
        if (out.empty()) return true;
        if (widget.grab().save(QString::fromStdString(out), "PNG")) return true;
        std::cerr << "kelvo-view: cannot write " << out << "\n";
        return false;
    };
    // The sheet is scrolled to its first cell and pending events are processed before grabbing, so
    // the picture shows the laid-out sheet from the top-left corner.
    w.Sheet()->ScrollTo(0, 0);
    QApplication::processEvents();
    // From here on `ok` accumulates as `save(...) && ok`: save runs first, so every requested
    // picture is attempted even after an earlier one failed.
    bool ok = save(w, shots.window);
    if (!shots.preview.empty()) {
        // The preview is built over the window's grid, lives only in this block and is laid out
        // offscreen at the same 1000 x 700 size as the main window.
        TPreviewWindow p(w.Grid(), &w);
        p.setAttribute(Qt::WA_DontShowOnScreen);
        p.resize(1000, 700);
        p.show();
        QApplication::processEvents();
        // The zoom is changed only after the first layout, and events are processed again so that
        // the grabbed picture shows the new zoom.
        p.SetZoom(0);
        QApplication::processEvents();
        ok = save(p, shots.preview) && ok;
    }
    if (!shots.setup.empty()) {
        TPageSetupDialog d(w.Grid(), &w);
        d.setAttribute(Qt::WA_DontShowOnScreen);
        d.show();
        QApplication::processEvents();
        ok = save(d, shots.setup) && ok;
    }
    // Shared offscreen show, process and grab steps for the three cell dialogs, each built over
    // the window's grid with the window as parent.
    auto dialogShot = [&](QDialog& d, const std::string& out) {
        d.setAttribute(Qt::WA_DontShowOnScreen);
        d.show();
        QApplication::processEvents();
        ok = save(d, out) && ok;
    };
    if (!shots.format.empty()) {
        TFormatCellsDialog d(w.Grid(), &w);
        dialogShot(d, shots.format);
    }
    if (!shots.sizes.empty()) {
        TCellSizeDialog d(w.Grid(), &w);
        dialogShot(d, shots.sizes);
    }
    if (!shots.functions.empty()) {
        TExpressionEditor d(w.Grid(), &w);
        dialogShot(d, shots.functions);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    enum class Mode { File, Template, Build } mode = Mode::File;
    std::string file, libdir;
    Shots shot;
    // The document exists before parsing so that each --var option can be stored into its
    // ExternalVariables as it is read.
    auto doc = std::make_shared<TDocument>();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Maps each screenshot flag to the Shots field it fills; repeating a flag keeps its last
        // path.
        const std::pair<const char*, std::string*> shotFlags[] = {
            {"--screenshot", &shot.window},      {"--screenshot-preview", &shot.preview},
            {"--screenshot-setup", &shot.setup}, {"--screenshot-format", &shot.format},
            {"--screenshot-sizes", &shot.sizes}, {"--screenshot-functions", &shot.functions}};
        std::string* shotOut = nullptr;
        for (const auto& [flag, out] : shotFlags)
            if (a == flag) shotOut = out;
        // A flag that needs a value but comes last falls through the chain and, since it starts
        // with '-', ends in usage().
        if (shotOut && i + 1 < argc) {
            *shotOut = argv[++i];
        } else if ((a == "--template" || a == "--build") && i + 1 < argc && file.empty()) {
            mode = a == "--template" ? Mode::Template : Mode::Build;
            file = argv[++i];
        } else if (a == "--libdir" && i + 1 < argc) {
            libdir = argv[++i];
        } else if (a == "--var" && i + 1 < argc) {
            // An empty answer means the variable was stored; any other text is the error, printed
            // with exit code 2.
            const std::string bad = ParseVarOption(argv[++i], doc->ExternalVariables);
            if (!bad.empty()) {
                std::cerr << "kelvo-view: " << bad << "\n";
                return 2;
            }
        } else if (file.empty() && !a.empty() && a[0] != '-') {
            file = a;
        } else {
            return usage();
        }
    }
    if (file.empty()) return usage();
    // --libdir and --var are accepted only with --build; in the other modes they end in usage()
    // even though the variables were already parsed.
    if (mode != Mode::Build && (!libdir.empty() || doc->ExternalVariables.count() > 0))
        return usage();
    const bool shots = shot.Any();
    // The offscreen platform is chosen when pictures are asked for or when neither an X11 nor a
    // Wayland display is set, but a QT_QPA_PLATFORM the user already set always wins; it must be
    // set before QApplication is constructed.
    if ((shots || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))) &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication can set the process locale from the environment, so LC_NUMERIC is put back to
    // "C" afterwards and number texts keep '.' as their decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // Formula look-ups hold a database connection: closed before the program ends.
    struct ReleaseLookups {
        // The destructor runs on every return from main below this point, error returns included,
        // and before the QApplication declared earlier is destroyed.
        ~ReleaseLookups() { zentra::script::ReleaseFormulaRuntime(); }
    } releaseLookups;

    // Template and Build modes load the .rpt into the document here, with exit code 1 on failure;
    // File mode loads its grid through the window instead.
    if (mode != Mode::File) {
        try {
            doc->LoadFromFile(file);
        } catch (const std::exception& e) {
            std::cerr << "kelvo-view: " << file << ": " << e.what() << "\n";
            return 1;
        }
        if (!libdir.empty()) {
            // A trailing separator is added so the library folder always ends in '/' or '\'; for
            // example "lib" becomes "lib/".
            if (libdir.back() != '/' && libdir.back() != '\\') libdir += '/';
            doc->LibraryFolder = libdir;
        }
    }

    // QPointer becomes null when the window object is destroyed, so the checks below never use a
    // deleted window.
    QPointer<TfPreviewKelvoReport> window;
    if (mode == Mode::Build) {
        TPreviewHostOptions options;
        options.ReportFileName = file;
        // BuildAndShow hands the built window to this hook, which marks it offscreen when pictures
        // are asked for.
        options.OnWindow = [&](TfPreviewKelvoReport* w) {
            if (shots) w->setAttribute(Qt::WA_DontShowOnScreen);
        };
        const THostOutcome out = BuildAndShow(doc, options);
        if (!out.Ok) {
            std::cerr << "kelvo-view: " << file << ": " << out.Message << "\n";
            return 1;
        }
        window = out.Window;
        // A successful outcome without a window ends the program with exit code 0.
        if (!window) return 0;  // aborted or stopped: nothing to show
    } else {
        // Template mode gives the window the loaded document; File mode passes nullptr and loads
        // the grid file into the window below.
        window = new TfPreviewKelvoReport(mode == Mode::Template ? doc : nullptr);
        window->resize(1000, 700);
        if (mode == Mode::Template) {
            window->ReportFileName = file;
            window->EditTemplate();
        } else {
            // The file is first read into a throwaway grid so that a load error reaches standard
            // error and the window is deleted before exiting with 1; LoadFile runs only after this
            // probe succeeded.
            try {  // a damaged file is told on the terminal, not in a box
                TKelvoGrid probe;
                LoadGridFile(probe, file);
            } catch (const std::exception& e) {
                std::cerr << "kelvo-view: " << file << ": " << e.what() << "\n";
                delete window;
                return 1;
            }
            window->LoadFile(QString::fromStdString(file));
        }
        // The offscreen attribute is set before show(), so in picture mode the window never
        // appears on screen.
        if (shots) window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
    }
    // Picture mode never enters the event loop: it processes pending events, saves the pictures,
    // deletes the window and answers 0 only when every requested picture was written.
    if (shots) {
        QApplication::processEvents();
        const bool ok = SaveShots(*window, shot);
        delete window;
        return ok ? 0 : 1;
    }
    return QApplication::exec();
}
