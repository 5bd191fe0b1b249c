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

struct QuickOptions;

// The pump of a Qt host on its GUI thread, else null; never brings Qt into a process without it.
zentra::script::EventPump* FindHostPump();

// Writes the grid as a PDF file at `out`; an existing file stays as it was when this throws.
void SavePdfThroughQt(zentra::report::TKelvoGrid& grid, const std::string& out);

// Whether windows can be shown: a display, or a Qt platform other than offscreen/minimal.
bool HasDisplay();

// The report properties dialog through the Qt side; false when cancelled. A text size that is
// not a number gives 9.
bool AskQuickOptionsThroughQt(QuickOptions& options, bool tree);

// The error box (error icon) through the Qt side; on standard error when it cannot be shown.
void ShowErrorThroughQt(const std::string& caption, const std::string& text);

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
