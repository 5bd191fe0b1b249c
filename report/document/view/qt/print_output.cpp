/*
 * Draws a grid's pages onto a QPrinter and offers two outputs built on that. PrintGrid derives
 * page geometry and the page list from the grid's page settings, checks the requested range, sets
 * the printer's paper, orientation and zero margins, then draws each page with the page painter,
 * calling progress after each one. ExportPdf and PrintToPrinter both call EnsurePrintApplication
 * first, so a QApplication exists before any QPrinter is built, then hand a high-resolution
 * printer to PrintGrid. ExportPdf writes to a temporary file and renames it onto the target only
 * on success.
 */
#include "print_output.h"

#include <unistd.h>
#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "document/kelvo_grid.h"
#include "document/view/page_painter.h"
#include "document/view/paper.h"
#include "qt_canvas.h"

namespace zentra::report {
namespace {

// The Qt page size of a paper entry: the standard size of its printer paper code when Qt knows
// it with the same measures, else a custom size.
QPageSize pageSizeOf(int paperIndex) {
    // The index is not checked here and must be a valid position in PaperFormats().
    const TPaperFormat& p = PaperFormats()[static_cast<size_t>(paperIndex)];
    const QSizeF inches(p.WidthIn, p.HeightIn);
    // QPageSize::id(int) maps a Windows paper code. A standard size is used only if both sides
    // agree within 0.05 inch: an entry of 8.3 × 11.7 in. under the A4 code (8.27 × 11.69) keeps
    // A4, while a bigger difference gives a custom size named after the entry.
    const QPageSize::PageSizeId id = QPageSize::id(p.Code);
    if (id != QPageSize::Custom) {
        const QSizeF known = QPageSize(id).size(QPageSize::Inch);
        if (std::fabs(known.width() - inches.width()) < 0.05 &&
            std::fabs(known.height() - inches.height()) < 0.05)
            return QPageSize(id);
    }
    return QPageSize(inches, QPageSize::Inch, QString::fromLatin1(p.Name));
}

}  // namespace

const char* PrintJobTitle() {
    return "Печать документа";
}

TPrintOutcome PrintGrid(const TKelvoGrid& grid, QPrinter& printer, TPrintRange range,
                        const TPrintProgress& progress) {
    TPrintOutcome out;
    // Geometry warnings land in the outcome even when the run fails afterwards.
    const TPageGeometry geo = PageGeometryOf(grid.GetPageSettings(), &out.Warnings);
    const std::vector<TPrintPageData> pages = ComputePages(grid, geo);
    out.PageCount = static_cast<int>(pages.size());
    if (pages.empty()) {
        out.Message = "в документе нет данных для печати";
        return out;
    }
    if (range.From < 1 || range.To < range.From || range.From > out.PageCount) {
        out.Message = "в документе " + std::to_string(out.PageCount) +
                      " стр.: в заданном диапазоне нет ни одной страницы";
        return out;
    }
    const int last = std::min(range.To, out.PageCount);
    printer.setDocName(QString::fromUtf8(PrintJobTitle()));
    // With a full page and zero margins the painter's origin is the paper corner, so the page
    // painter's own margins are the only ones applied.
    printer.setFullPage(true);
    printer.setPageSize(pageSizeOf(geo.PaperIndex));
    printer.setPageOrientation(geo.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    // Failing here leaves PagesPrinted at 0.
    if (!painter.begin(&printer)) {
        out.Message = "не удалось начать печать";
        return out;
    }
    TQtCanvas canvas(painter);
    TQtTextMeasurer measurer;
    TDisplayTextCache displayTexts;
    TPageTarget target;
    target.DisplayTexts = &displayTexts;
    target.PaperScale = printer.resolution() / kSheetDpi;
    // One time stamp for the whole run, so every page shows the same moment.
    target.Now = text::DateTime::now();
    const int total = last - range.From + 1;
    for (int i = range.From; i <= last; ++i) {
        // begin() already opened the first page; newPage() is only needed between pages.
        if (i > range.From) printer.newPage();
        // Page indexes are 0-based, range numbers 1-based.
        DrawPage(canvas, grid, geo, pages, i - 1, target, measurer,
                 text::FormatSettings::russian());
        ++out.PagesPrinted;
        // A false answer stops after the page just drawn; the run still ends with Ok true and
        // PagesPrinted below total.
        if (progress && !progress(out.PagesPrinted, total)) break;
    }
    if (!painter.end()) {
        out.Message = "не удалось завершить печать";
        return out;
    }
    out.Ok = true;
    return out;
}

TPrintOutcome ExportPdf(const TKelvoGrid& grid, const std::filesystem::path& out,
                        TPrintRange range) {
    EnsurePrintApplication();
    // A file next to the target, such as report.pdf.tmp4242, so the rename stays within one
    // directory.
    std::filesystem::path tmp = out;
    tmp += ".tmp" + std::to_string(::getpid());
    TPrintOutcome r;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(tmp.string()));
        printer.setCreator(QStringLiteral("KelvoReport"));
        r = PrintGrid(grid, printer, range);
    }
    std::error_code ec;
    if (!r.Ok) {
        std::filesystem::remove(tmp, ec);
        return r;
    }
    // rename replaces an existing file at out.
    std::filesystem::rename(tmp, out, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        r.Ok = false;
        r.Message = "не удалось записать файл \"" + out.string() + "\"";
    }
    return r;
}

TPrintOutcome PrintToPrinter(const TKelvoGrid& grid, const std::string& printerName,
                             TPrintRange range) {
    EnsurePrintApplication();
    // An empty name selects the system's default printer.
    QPrinterInfo info = printerName.empty()
                            ? QPrinterInfo::defaultPrinter()
                            : QPrinterInfo::printerInfo(QString::fromStdString(printerName));
    if (info.isNull()) {
        TPrintOutcome r;
        r.Message = printerName.empty() ? "принтер по умолчанию не найден"
                                        : "принтер \"" + printerName + "\" не найден";
        return r;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    // NativeFormat sends the job to the system print spooler instead of a file.
    printer.setOutputFormat(QPrinter::NativeFormat);
    return PrintGrid(grid, printer, range);
}

void EnsurePrintApplication() {
    // Inside a running application nothing else is done, the numeric locale included.
    if (QCoreApplication::instance()) return;
    // Offscreen is picked only with neither an X nor a Wayland display and no platform chosen by
    // the user.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "kelvo-print";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(argc, argv);
    // QApplication sets the C locale from the environment; numbers stay machine-readable.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace zentra::report
