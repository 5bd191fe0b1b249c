// Timing harness of the grid view, paging and PDF output (times printed, nothing asserted):
//  - a 1000 x 800 viewport of the sheet painted at row 60,000;
//  - paging a 10,000 x 20 document with a header group and fixed columns;
//  - that document as a PDF, whole and pages 1-10.
#include <time.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/kelvo_grid.h"
#include "document/view/cell_painter.h"
#include "document/view/paging.h"
#include "document/view/qt/print_output.h"
#include "document/view/qt/qt_canvas.h"

using namespace zentra::report;
using Clock = std::chrono::steady_clock;

namespace {

// Elapsed wall time since t0 in milliseconds, kept as a double so paints under one millisecond
// still show.
double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Processor time of the process in milliseconds: on a busy machine the wall clock also counts
// the time spent waiting for a core, this does not.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Takes the samples by value so sorting leaves the caller's vector alone; with an even count it
// returns the upper middle value, e.g. 20 runs give index 10.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Rows first..first+count-1 of `cols` cells: a header group of two rows, then amounts.
void fillTable(TKelvoGrid& g, int first, int count, int cols) {
    // This cell's format gets the frames, and its format index is then given to every cell of the
    // table.
    TCellData& fmt = g.CreateCell(0, first);
    g.SetFormatProperty(fmt, EFormatKind::Frames, 0x01010101);
    for (int r = first; r < first + count; ++r)
        for (int c = 0; c < cols; ++c) {
            TCellData& cell = g.CreateCell(c, r);
            // The first two rows get group 0 and the rest group 1, which the header group built in
            // main relies on.
            cell.GroupIndex = r < first + 2 ? 0 : 1;
            cell.Text = r < first + 2 ? "Header " + std::to_string(c)
                                      : std::to_string((r * 7 + c * 13) % 1000) + ",50";
            g.SetFormatIndex(cell, fmt.Format->Index);
            // Column 0 and the header rows keep only the shared format; the other data cells also
            // get a number format.
            if (c > 0 && r >= first + 2)
                g.SetFormatProperty(cell, EFormatKind::DataFormat, "#,##0.00");
        }
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is created so Qt picks the offscreen platform and no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication may set the locale from the environment, so numbers are reset to the C
    // convention, keeping printf output with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    TQtTextMeasurer measurer;

    {  // painting at row 60,000
        TKelvoGrid g;
        // Rows 59,950 to 60,149, so a viewport at row 60,000 has filled rows above and below it.
        fillTable(g, 59'950, 200, 20);
        QImage img(1000, 800, QImage::Format_RGB32);
        TPaintSetup setup;
        setup.Measurer = &measurer;
        setup.Settings = &zentra::text::FormatSettings::russian();
        // The cache outlives each paint, so the first paint fills it and the timed repeats reuse
        // it.
        TDisplayTextCache displayTexts;  // as the sheet view keeps it
        setup.DisplayTexts = &displayTexts;
        TSheetView view{0, 60'000, 1000, 800, true, nullptr};
        // A fresh QPainter on the same image for each call, ended when the lambda returns, so each
        // timing includes painter setup.
        auto paintAt = [&](int row) {
            view.TopRow = row;
            QPainter p(&img);
            TQtCanvas canvas(p);
            DrawSheet(canvas, g, view, setup);
        };
        auto t0 = Clock::now();
        paintAt(60'000);
        std::printf("paint 1000x800 at row 60000, first paint (cold caches): %.2f ms\n",
                    msSince(t0));
        const int runs = 50;
        std::vector<double> wall;
        // Processor time covers all runs and is divided by their count, a mean per paint, while
        // wall time is reported as a median.
        double c0 = cpuMs();
        for (int i = 0; i < runs; ++i) {
            t0 = Clock::now();
            paintAt(60'000);
            wall.push_back(msSince(t0));
        }
        std::printf(
            "paint 1000x800 at row 60000: median %.2f ms, processor %.2f ms per paint "
            "(goal < 5 ms)\n",
            median(wall), (cpuMs() - c0) / runs);
        wall.clear();
        c0 = cpuMs();
        for (int i = 0; i < runs; ++i) {
            t0 = Clock::now();
            // Each paint starts one row lower (60,001 to 60,050), so the cache holds some rows and
            // not others.
            paintAt(60'001 + i);
            wall.push_back(msSince(t0));
        }
        std::printf(
            "paint while scrolling one row at a time: median %.2f ms, processor %.2f ms "
            "per paint\n",
            median(wall), (cpuMs() - c0) / runs);
    }

    // With "paint" as the first argument the program stops after the painting section.
    if (argc > 1 && std::string(argv[1]) == "paint") return 0;  // painting only (profiling)
    TKelvoGrid doc;
    // Rows 0 and 1 become the header rows of the 10,000-row document.
    fillTable(doc, 0, 10'000, 20);
    THeaderGroup h;
    h.FirstGroup = 0;
    h.Groups = {1};
    // Every cell of the two header rows, all 20 columns, is listed in the header group.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 20; ++c)
            h.Cells.push_back({c, r});
    doc.HeaderGroups().push_back(h);
    doc.FixedCols().push_back({0, 1, 2, 9'999});
    {
        // The geometry is computed once, outside the loop, so only ComputePages is timed.
        const TPageGeometry geo = PageGeometryOf(doc.GetPageSettings());
        const int runs = 20;
        size_t pages = 0;
        std::vector<double> wall;
        const double c0 = cpuMs();
        for (int i = 0; i < runs; ++i) {
            auto t0 = Clock::now();
            // The page count kept is that of the last run; all runs page the same document.
            pages = ComputePages(doc, geo).size();
            wall.push_back(msSince(t0));
        }
        std::printf(
            "paging 10000 x 20 with a header group and fixed columns: median %.2f ms, processor "
            "%.2f ms, %zu pages (goal < 50 ms)\n",
            median(wall), (cpuMs() - c0) / runs, pages);
    }
    const auto dir = std::filesystem::temp_directory_path();
    // With "pdf" only pages 1 to 40 are exported, then the file is removed and nothing is printed.
    if (argc > 1 && std::string(argv[1]) == "pdf") {  // forty pages only (profiling)
        ExportPdf(doc, dir / "print-bench-40.pdf", {1, 40});
        std::filesystem::remove(dir / "print-bench-40.pdf");
        return 0;
    }
    {
        auto t0 = Clock::now();
        const double c0 = cpuMs();
        // An empty range exports every page; PagesPrinted gives the count shown.
        TPrintOutcome r = ExportPdf(doc, dir / "print-bench-all.pdf", {});
        std::printf(
            "PDF of the whole document (%d pages): %.0f ms, processor %.0f ms (goal < "
            "5000 ms)%s\n",
            r.PagesPrinted, msSince(t0), cpuMs() - c0, r.Ok ? "" : " FAILED");
    }
    {
        auto t0 = Clock::now();
        const double c0 = cpuMs();
        TPrintOutcome r = ExportPdf(doc, dir / "print-bench-10.pdf", {1, 10});
        std::printf("PDF of pages 1-10: %.0f ms, processor %.0f ms (goal < 200 ms)%s\n",
                    msSince(t0), cpuMs() - c0, r.Ok ? "" : " FAILED");
    }
    // remove on a path that does not exist returns false rather than throwing, so a failed export
    // does not stop the clean-up.
    std::filesystem::remove(dir / "print-bench-all.pdf");
    std::filesystem::remove(dir / "print-bench-10.pdf");
    return 0;
}
