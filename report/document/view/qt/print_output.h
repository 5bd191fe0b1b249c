// Printing a print grid through QPrinter: to a PDF file (written to a temporary file and renamed
// into place) or to a printer over CUPS, pages drawn by the one page painter. Also the shared
// handling of the command lines that print.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/view/print_range.h"

class QPrinter;

namespace zentra::report {

class TKelvoGrid;

// What a print run did. Message and warnings are UTF-8.
struct TPrintOutcome {
    bool Ok = false;
    std::string Message;
    std::vector<std::string> Warnings;
    int PageCount = 0;  // pages of the document
    int PagesPrinted = 0;
};

// Called after each page with (pages done, pages to print); answering false stops after it.
using TPrintProgress = std::function<bool(int done, int total)>;

// The job title of every print run ("Печать документа", UTF-8).
const char* PrintJobTitle();

// Sets the printer's paper and orientation from the grid's page settings and draws the range.
TPrintOutcome PrintGrid(const TKelvoGrid& grid, QPrinter& printer, TPrintRange range,
                        const TPrintProgress& progress = {});

// Writes the range as a PDF file; nothing is left at `out` when it fails.
TPrintOutcome ExportPdf(const TKelvoGrid& grid, const std::filesystem::path& out,
                        TPrintRange range);

// Prints the range on the named printer (the default one when empty) through CUPS.
TPrintOutcome PrintToPrinter(const TKelvoGrid& grid, const std::string& printerName,
                             TPrintRange range);

// Makes sure a QApplication exists for printing from a command line, choosing the offscreen
// platform when there is no display. Safe to call more than once.
void EnsurePrintApplication();

}  // namespace zentra::report
