// KelvoReportQt.so, printing half: PDF files and printers for the automation server, which
// hands each document over as a print grid file. The first call makes the Qt application when
// the host has none (offscreen when there is no display) and leaves the host's C locale as it
// found it.
#include <QCoreApplication>
#include <QGuiApplication>
#include <clocale>
#include <cstring>
#include <exception>
#include <string>

#include "document/export/save_as.h"
#include "document/grid_stream.h"
#include "document/kelvo_grid.h"
#include "document/view/qt/print_output.h"
#include "kvauto.h"
#include "qt_message.h"

using kelvo::automation::Tell;

namespace zr = zentra::report;

namespace {

// A Qt application that can paint, made here when the host has none. A host with a console-only
// Qt application cannot paint pages, which is said rather than crashed on.
bool ReadyToPaint(char* message, size_t size) {
    if (QCoreApplication::instance()) {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
        Tell(
            "the host's Qt application has no GUI (QCoreApplication); PDF and printing need a "
            "QGuiApplication",
            message, size);
        return false;
    }
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    zr::EnsurePrintApplication();
    std::setlocale(LC_ALL, locale.c_str());
    return true;
}

// Loads the handed-over document and runs `work` on it; no exception leaves the library.
template <typename Work>
int WithGrid(const char* sf, char* message, size_t size, Work work) {
    try {
        if (!ReadyToPaint(message, size)) return 0;
        zr::TKelvoGrid grid;
        zr::LoadGridFile(grid, sf);
        std::string failure;
        if (work(grid, failure)) return 1;
        Tell(failure, message, size);
    } catch (const std::exception& e) {
        Tell(e.what(), message, size);
    } catch (...) {
        Tell("unexpected failure while printing", message, size);
    }
    return 0;
}

}  // namespace

extern "C" {

// Writes the print grid file `sf` as a PDF at `out` through the one save by extension;
// 1 on success, else 0 with the reason (UTF-8) in `message`.
KV_EXPORT int kelvo_qt_save_pdf(const char* sf, const char* out, char* message, size_t size) {
    return WithGrid(sf, message, size, [&](zr::TKelvoGrid& grid, std::string& failure) {
        const zr::TExportOutcome r = zr::SaveGridAs(grid, out, zr::EExportKind::Pdf);
        failure = r.Message;
        return r.Ok;
    });
}

// Prints the print grid file `sf` on `printer` (the default one when empty) through CUPS.
KV_EXPORT int kelvo_qt_print(const char* sf, const char* printer, char* message, size_t size) {
    return WithGrid(sf, message, size, [&](zr::TKelvoGrid& grid, std::string& failure) {
        const zr::TPrintOutcome r = zr::PrintToPrinter(grid, printer ? printer : "", {});
        failure = r.Message;
        return r.Ok;
    });
}

}  // extern "C"
