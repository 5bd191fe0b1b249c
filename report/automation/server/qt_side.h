// The Qt half of the server: KelvoReportQt.so beside this library lets a Qt host's messages
// through while a script runs, writes PDF files and prints through CUPS. It is loaded on first
// need only, so clients writing ".sf" or the other pure exports never load Qt.
#pragma once

#include <string>

namespace zentra::script {
class EventPump;
}
namespace zentra::report {
class TKelvoGrid;
}

namespace kelvo::automation {

// The pump of a Qt host on its GUI thread, else null; never brings Qt into a process without it.
zentra::script::EventPump* FindHostPump();

// Writes the grid as a PDF file at `out`; an existing file stays as it was when this throws.
void SavePdfThroughQt(zentra::report::TKelvoGrid& grid, const std::string& out);

// Prints the grid on the named printer (the default one when empty) with no dialog.
void PrintThroughQt(zentra::report::TKelvoGrid& grid, const std::string& printer);

}  // namespace kelvo::automation
