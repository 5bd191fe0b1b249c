// Data formats and running titles come from document files: any bytes must format without a
// crash. Input: a cell text, a line feed, a data format (the whole input is also a title).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/view/data_format.h"
#include "document/view/paging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t lf = in.find('\n');
    const std::string_view text = in.substr(0, lf);
    const std::string_view format = lf == std::string_view::npos ? "" : in.substr(lf + 1);
    const auto& fs = zentra::text::FormatSettings::russian();
    zentra::report::FormatCellText(text, format, false, fs);
    const auto t = zentra::report::ParseTitle(in);
    zentra::report::ExpandTitleMacros(t.Right, 2, 5, zentra::text::DateTime::now(), fs);
    return 0;
}
