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

// True when windows can be shown: the session has a display.
bool HasDisplay();

// Shows the built grid in the preview window, modally; returns when the user closed it.
// `reportFile` and `libraryFolder` serve its template editing; names are the build's (cp1251).
void ShowPreviewThroughQt(zentra::report::TKelvoGrid& grid, const std::string& reportFile,
                          const std::string& libraryFolder, const std::string& saveName,
                          const std::string& htmlName, const std::string& captionSuffix);

}  // namespace kelvo::automation
