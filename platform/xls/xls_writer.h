// Writers of the workbook model: ".xls" (BIFF8 records in a compound file, our own code) and
// ".xlsx" (through libxlsxwriter).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "xls/workbook.h"

namespace zentra::xls {

// A workbook that cannot be written; the message is UTF-8 and meant for the user.
class XlsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The whole ".xls" file. Equal workbooks give equal bytes. Throws XlsError for a sheet wider
// than 256 columns or longer than 65,536 rows.
std::string WriteBiff8(const Workbook& book);

// The compound file holding the stream "Workbook" and, when not empty, the stream
// "\005SummaryInformation" (exposed for tests).
std::string CompoundFile(const std::string& workbookStream, const std::string& summaryStream = {});

// The summary information property set naming the workbook's title (code page 1251; characters
// it cannot hold become "?"); empty for an empty title.
std::string SummaryInformation(const std::string& utf8Title);

// Writes ".xlsx" to exactly this path (callers pass a temporary name and rename it into place).
// Throws XlsError when libxlsxwriter refuses the workbook or the file.
void WriteXlsx(const Workbook& book, const std::filesystem::path& path);

}  // namespace zentra::xls
