/*
 * Chooses an export format from a file's extension and writes the grid to a file in that format.
 * SaveGridAs dispatches on the kind. The print grid file goes through SaveGridFile. HTML, XLS and
 * DBF are built as bytes in memory and handed to WriteFileAtomic. XLSX is written by the workbook
 * writer to a temporary file beside the target, read back and then handed to WriteFileAtomic. PDF
 * is passed to ExportPdf only in builds with print support. A std::exception from any step becomes
 * an outcome with Ok false and its text as the message.
 */
#include "document/export/save_as.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "document/export/grid_exports.h"
#include "document/file_io.h"
#include "document/grid_stream.h"
#include "document/kelvo_grid.h"
#include "text/cp1251.h"
#include "text/datetime.h"
#include "xls/xls_writer.h"
#ifdef KELVO_WITH_PRINT
#include "document/view/qt/print_output.h"
#endif

namespace zentra::report {

// path::extension keeps the dot and takes only the last one, so "a.tar.XLSX" gives ".xlsx" after
// lowering; a name with no dot gives "" and falls through to PrintGrid.
EExportKind ExportKindOf(const std::filesystem::path& path) {
    const std::string ext = text::lowerUtf8(path.extension().string());
    if (ext == ".htm" || ext == ".html") return EExportKind::Html;
    if (ext == ".xls") return EExportKind::Xls;
    if (ext == ".xlsx") return EExportKind::Xlsx;
    if (ext == ".dbf") return EExportKind::Dbf;
    if (ext == ".pdf") return EExportKind::Pdf;
    return EExportKind::PrintGrid;
}

namespace {

// libxlsxwriter writes a file by name: it writes a private temporary file, whose bytes then go
// through WriteFileAtomic like every other format (mode, links and clean-up on failure).
void SaveXlsxAtomic(const xls::Workbook& book, const std::filesystem::path& out) {
    std::filesystem::path tmp = out;
    // The temporary file sits in the target's folder and keeps an .xlsx ending, e.g. "r.xlsx" with
    // pid 4242 becomes "r.xlsx.tmp4242.xlsx".
    tmp += ".tmp" + std::to_string(::getpid()) + ".xlsx";
    std::string bytes;
    try {
        xls::WriteXlsx(book, tmp);
        std::ifstream in(tmp, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Reaching end of file is the normal finish; any other stream failure throws, so partly
        // read bytes are never written to the target.
        if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + tmp.string());
    } catch (...) {
        // The non-throwing remove drops the temporary file without replacing the original
        // exception, which is rethrown unchanged.
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw;
    }
    std::error_code ec;
    // The temporary file is gone before WriteFileAtomic runs, so a failure there leaves no
    // temporary file either.
    std::filesystem::remove(tmp, ec);
    WriteFileAtomic(out, bytes);
}

}  // namespace

// Ok becomes true only after a format case finishes without throwing; PDF returns ExportPdf's own
// outcome, warnings included.
TExportOutcome SaveGridAs(TKelvoGrid& grid, const std::filesystem::path& out, EExportKind kind,
                          TPrintRange range, const text::FormatSettings& fs) {
    TExportOutcome r;
    try {
        switch (kind) {
            case EExportKind::PrintGrid:
                SaveGridFile(grid, out);
                break;
            case EExportKind::Html:
                // Only the file name, without its folder, is passed to the HTML export, where it
                // names the sheet.
                WriteFileAtomic(out, ExportHtml(grid, out.filename().string(), fs));
                break;
            case EExportKind::Xls:
                WriteFileAtomic(out, xls::WriteBiff8(ExportWorkbook(grid, fs)));
                break;
            case EExportKind::Xlsx:
                SaveXlsxAtomic(ExportWorkbook(grid, fs), out);
                break;
            case EExportKind::Dbf: {
                // The DBF header takes the date of the day the file is saved.
                const text::Date today = text::Date::today();
                WriteFileAtomic(
                    out, ExportDbfTable(grid, fs).Bytes(today.year(), today.month(), today.day()));
                break;
            }
            case EExportKind::Pdf: {
#ifdef KELVO_WITH_PRINT
                const TPrintOutcome p = ExportPdf(grid, out, range);
                r.Ok = p.Ok;
                r.Message = p.Message;
                r.Warnings = p.Warnings;
                return r;
#else
                (void)range;
                // Without print support the PDF request fails with this message and nothing is
                // written.
                r.Message = "PDF в этой сборке не собран (нужен Qt)";
                return r;
#endif
            }
        }
        r.Ok = true;
    } catch (const std::exception& e) {
        // Ok stays false; the exception text becomes the message shown to the caller.
        r.Message = e.what();
    }
    return r;
}

}  // namespace zentra::report
