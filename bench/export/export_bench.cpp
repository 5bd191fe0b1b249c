// Timing harness of the exports (times printed, nothing asserted): a 10,000 x 8 sheet of texts,
// numbers under 20 data formats and a join every 50 rows, saved as ".htm", ".xls", ".xlsx" and
// ".dbf" through the one save-by-extension dispatch.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "document/export/save_as.h"
#include "document/kelvo_grid.h"
#include "text/cp1251.h"

using namespace zentra::report;
using Clock = std::chrono::steady_clock;

namespace {

// Builds the 20 number formats on a probe cell at column 0, row 0, which row 0's loop later
// overwrites. Each pass sets three format properties, keeps the index of the resulting format,
// then puts the probe back on format index 0, so the next pass starts from that same format.
void fill(TKelvoGrid& g) {
    std::vector<int> formats;
    for (int k = 0; k < 20; ++k) {
        TCellData& probe = g.CreateCell(0, 0);
        // The picture has k % 5 decimal zeros and the " р." suffix on odd k; for example, k = 3
        // gives "0.000 р.".
        std::string picture = "0." + std::string(size_t(k % 5), '0') + (k % 2 ? " р." : "");
        g.SetFormatProperty(probe, EFormatKind::DataFormat,
                            zentra::text::utf8ToCp1251("Числовой=") + picture);
        g.SetFormatProperty(probe, EFormatKind::Frames, k % 3 ? 0x01010101u : 0u);
        g.SetFormatProperty(probe, EFormatKind::FontStyle, k % 4);
        formats.push_back(probe.Format->Index);
        g.SetFormatIndex(probe, 0);
    }
    for (int r = 0; r < 10000; ++r) {
        for (int c = 0; c < 8; ++c) {
            TCellData& cell = g.CreateCell(c, r);
            if (c < 2) {
                // Columns 0 and 1 hold cp1251 text; for example, r = 2, c = 1 gives "Товар номер
                // 17".
                cell.Text = zentra::text::utf8ToCp1251("Товар номер ") + std::to_string(r * 8 + c);
            } else {
                // Comma-decimal numbers; for example, r = 1, c = 2 gives "33,25" with the format
                // kept at index (1 + 2) % 20 = 3.
                cell.Text = std::to_string((r * 7 + c * 13) % 100000) + ",25";
                g.SetFormatIndex(cell, formats[size_t((r + c) % 20)]);
            }
        }
        // Joins the two text cells of rows 0, 50, 100 and so on, which makes 200 joins.
        if (r % 50 == 0) g.Join(0, r, 1, r);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    TKelvoGrid g;
    fill(g);
    for (const char* ext : {".htm", ".xls", ".xlsx", ".dbf"}) {
        const std::filesystem::path out = dir / (std::string("export_bench") + ext);
        const auto t0 = Clock::now();
        // The export kind comes from the file's extension.
        const TExportOutcome r = SaveGridAs(g, out, ExportKindOf(out));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!r.Ok) {
            std::fprintf(stderr, "%s: %s\n", ext, r.Message.c_str());
            return 1;
        }
        std::printf("10,000 x 8 to %-5s %8.1f ms  %9ju bytes\n", ext, ms,
                    uintmax_t(std::filesystem::file_size(out)));
        std::filesystem::remove(out);
    }
    return 0;
}
