/*
 * Prints from a window: counts the document's pages, lets the system print dialog (or a test hook)
 * pick the printer and range, then runs PrintGrid under a progress window whose Cancel stops the
 * run, and shows a message box when printing fails.
 */
#include "print_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QThread>

#include "document/kelvo_grid.h"
#include "document/view/paging.h"
#include "print_output.h"

namespace zentra::report {

bool PrintWithDialog(QWidget* parent, const TKelvoGrid& grid, const TPrintWindowOptions& options) {
    // Used only for the dialog's page limits; PrintGrid computes the pages again.
    const int count =
        static_cast<int>(ComputePages(grid, PageGeometryOf(grid.GetPageSettings())).size());
    QPrinter printer(QPrinter::HighResolution);
    // An empty document still gets the valid range 1..1; PrintGrid then reports that there is
    // nothing to print.
    printer.setFromTo(1, std::max(1, count));
    printer.setPrintRange(QPrinter::AllPages);
    bool ok;
    if (options.Dialog) {
        ok = options.Dialog(printer, count);
    } else {
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(1, std::max(1, count));
        dialog.setFromTo(1, std::max(1, count));
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (!ok) return false;
    TPrintRange range;
    // Only an explicit page range changes the range; any other choice keeps its default.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        range.From = printer.fromPage();
        // A to-page of 0 prints just the from-page.
        range.To = printer.toPage() > 0 ? printer.toPage() : range.From;
    }
    QProgressDialog progress(parent);
    progress.setWindowTitle(QStringLiteral("Подготовка к печати ..."));
    progress.setCancelButtonText(QStringLiteral("Отмена"));
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.show();
    const TPrintOutcome r = PrintGrid(grid, printer, range, [&](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        progress.setLabelText(QStringLiteral("Страница %1 из %2").arg(done).arg(total));
        // Processing events repaints the window and lets a Cancel click be seen before the next
        // page.
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
    // The window stays a moment after the last page, so the user sees that printing ended.
    QElapsedTimer t;
    t.start();
    // Runs after failure or cancel as well; a LingerMs of 0 skips it.
    while (t.elapsed() < options.LingerMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    progress.close();
    if (!r.Ok)
        QMessageBox::warning(parent, QStringLiteral("KelvoReport"),
                             QString::fromStdString(r.Message));
    return r.Ok;
}

}  // namespace zentra::report
