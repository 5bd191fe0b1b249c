// Printing from a window: the system print dialog with the document's page numbers, then the
// window "Подготовка к печати ..." that shows the page being printed and can stop the run.
#pragma once

#include <functional>

class QWidget;
class QPrinter;

namespace zentra::report {

class TKelvoGrid;

struct TPrintWindowOptions {
    int LingerMs = 1000;  // how long the progress window stays after the last page
    // Replaces the system print dialog in tests: fills the printer and answers OK.
    std::function<bool(QPrinter&, int pageCount)> Dialog;
};

// Asks for the printer and range and prints; answers false when cancelled or failed.
bool PrintWithDialog(QWidget* parent, const TKelvoGrid& grid,
                     const TPrintWindowOptions& options = {});

}  // namespace zentra::report
