// Saving a print grid in the format its file name asks for: the one dispatch behind the
// window's saving and the command lines. Every format goes through a temporary file that is
// renamed into place, so a failure leaves an existing file as it was.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "document/view/print_range.h"
#include "text/format_settings.h"

namespace zentra::report {

class TKelvoGrid;

enum class EExportKind { PrintGrid, Html, Xls, Xlsx, Dbf, Pdf };

// By extension, case-blind: ".htm"/".html", ".xls", ".xlsx", ".dbf", ".pdf"; anything else
// is a print grid file.
EExportKind ExportKindOf(const std::filesystem::path& path);

struct TExportOutcome {
    bool Ok = false;
    std::string Message;  // UTF-8
    std::vector<std::string> Warnings;
};

// Writes the grid to `out` as `kind`; `range` selects the pages of a PDF.
TExportOutcome SaveGridAs(TKelvoGrid& grid, const std::filesystem::path& out, EExportKind kind,
                          TPrintRange range = {},
                          const text::FormatSettings& fs = text::FormatSettings::russian());

}  // namespace zentra::report
