// The print grid exported as a web page that spreadsheet programs open as a sheet, as a
// workbook, and as a dBASE table; each bounded by the grid's used range. Pure C++.
#pragma once

#include <string>

#include "dbf/dbf_writer.h"
#include "text/format_settings.h"
#include "xls/workbook.h"

namespace zentra::report {

class TKelvoGrid;

// The whole HTML file (cp1251, CR LF line ends). `fileName` (UTF-8) is the saved file's name
// without folder; it names the sheet. Texts, attributes and the sheet name are escaped.
std::string ExportHtml(TKelvoGrid& grid, const std::string& fileName,
                       const text::FormatSettings& fs);

// The grid as a workbook of one sheet titled "Экспорт данных из Kelvo Report 2.0".
xls::Workbook ExportWorkbook(TKelvoGrid& grid, const text::FormatSettings& fs);

// The grid as a dBASE table: field names from row 0, field types from the data formats of
// row 1, one record per row 1..last.
dbf::Table ExportDbfTable(TKelvoGrid& grid, const text::FormatSettings& fs);

// The number format a workbook cell gets for a data format: the picture after the first "=",
// its literals quoted and "%" kept literal; "@" for textual and date formats.
std::string WorkbookNumberFormat(const std::string& dataFormatCp1251);

}  // namespace zentra::report
