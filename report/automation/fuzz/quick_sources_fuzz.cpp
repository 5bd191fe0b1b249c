// The CSV and JSON tree sources of the quick reports on arbitrary bytes: a file is refused with
// an error or read, and what is read lays out a report without crashing. The first byte picks
// the reader.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "builtin_sources.h"
#include "kelvo_grid.h"
#include "quick_report.h"

namespace ka = kelvo::automation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    ka::QuickLayout layout;
    layout.Options.FontSize = 10;
    try {
        zentra::report::TKelvoGrid grid;
        if (data[0] & 1) {
            ka::JsonTree tree = ka::JsonTree::FromText(text);
            ka::BuildTreeReport(grid, tree.Source(), layout);
        } else {
            ka::CsvDataSet table = ka::CsvDataSet::FromText(text);
            std::vector<ka::QuickColumn> columns;
            for (const auto& name : table.Names())
                columns.push_back({name, name, 70, {}});
            ka::BuildTableReport(grid, table.Source(), columns, layout);
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
