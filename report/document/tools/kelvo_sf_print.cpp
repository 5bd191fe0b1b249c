// kelvo-sf pages / export / print: the pages of a print grid file as JSON, the file exported
// by extension (web page, workbook, dBASE table, PDF, print grid),
// and the file on a printer, through the same paging and page painter as the windows.
#include "kelvo_sf_print.h"

#include <iostream>

#include "document/export/save_as.h"
#include "document/grid_stream.h"
#include "document/kelvo_grid.h"
#include "document/view/paging.h"
#include "document/view/print_range.h"
#ifdef KELVO_WITH_PRINT
#include "document/view/qt/print_output.h"
#endif

namespace zentra::report {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

bool loadGrid(TKelvoGrid& g, const char* path) {
    try {
        LoadGridFile(g, path);
        return true;
    } catch (const std::exception& e) {
        std::cerr << "kelvo-sf: " << path << ": " << e.what() << "\n";
        return false;
    }
}

int pages(int argc, char** argv) {
    if (argc != 3) return kExitUsage;
    TKelvoGrid g;
    if (!loadGrid(g, argv[2])) return kExitFailed;
    std::vector<std::string> warnings;
    const TPageGeometry geo = PageGeometryOf(g.GetPageSettings(), &warnings);
    for (const auto& w : warnings)
        std::cerr << "kelvo-sf: " << argv[2] << ": " << w << "\n";
    std::cout << PagesToJson(ComputePages(g, geo));
    return 0;
}

#ifdef KELVO_WITH_PRINT
// Reports the outcome of a print run: warnings, then the message on failure.
int finish(const TPrintOutcome& r, const char* file) {
    for (const auto& w : r.Warnings)
        std::cerr << "kelvo-sf: " << file << ": " << w << "\n";
    if (!r.Ok) {
        std::cerr << "kelvo-sf: " << file << ": " << r.Message << "\n";
        return kExitFailed;
    }
    return 0;
}

int print(int argc, char** argv) {
    if (argc < 3) return kExitUsage;
    TPrintRange range;
    bool bad = false;
    std::string printer;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--printer" && i + 1 < argc)
            printer = argv[++i];
        else if (!ReadRangeOption(argc, argv, i, range, bad))
            return kExitUsage;
    }
    if (bad || range.To < range.From) return kExitUsage;
    TKelvoGrid g;
    if (!loadGrid(g, argv[2])) return kExitFailed;
    return finish(PrintToPrinter(g, printer, range), argv[2]);
}
#else
int notBuilt(int, char**) {
    std::cerr << "kelvo-sf: печать не собрана в этой сборке (нужен Qt)\n";
    return kExitFailed;
}
#endif

// kelvo-sf export FILE.sf OUT.EXT [--from N --to M]: the format follows OUT's extension.
int exportFile(int argc, char** argv) {
    if (argc < 4) return kExitUsage;
    TPrintRange range;
    bool bad = false;
    for (int i = 4; i < argc; ++i)
        if (!ReadRangeOption(argc, argv, i, range, bad)) return kExitUsage;
    if (bad || range.To < range.From) return kExitUsage;
    TKelvoGrid g;
    if (!loadGrid(g, argv[2])) return kExitFailed;
    const TExportOutcome r = SaveGridAs(g, argv[3], ExportKindOf(argv[3]), range);
    for (const auto& w : r.Warnings)
        std::cerr << "kelvo-sf: " << argv[2] << ": " << w << "\n";
    if (r.Ok) return 0;
    std::cerr << "kelvo-sf: " << argv[3] << ": " << r.Message << "\n";
    return kExitFailed;
}

}  // namespace

int RunPrintCommand(const std::string& cmd, int argc, char** argv) {
    if (cmd == "pages") return pages(argc, argv);
    if (cmd == "export") return exportFile(argc, argv);
#ifdef KELVO_WITH_PRINT
    if (cmd == "print") return print(argc, argv);
#else
    if (cmd == "print") return notBuilt(argc, argv);
#endif
    return -1;
}

}  // namespace zentra::report
