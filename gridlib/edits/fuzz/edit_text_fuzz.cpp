// Fuzz target of the edit's text rules: any mask and any typed text give a translated mask, a
// check result and values without crashing; the Qt mask always ends with its blank field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "edit_rules.h"
#include "pick_list_source.h"

using namespace zentra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    const auto type = static_cast<edits::EditType>(data[0] % 7);
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = rest.find('\n');
    const std::string mask = rest.substr(0, cut);
    const std::string typed = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
    const text::FormatSettings& fs = text::FormatSettings::russian();
    const std::string qt = edits::qtInputMask(mask, fs);
    if (!mask.empty() && (qt.size() < 2 || qt[qt.size() - 2] != ';')) std::abort();
    edits::blankMaskText(mask, fs);
    const grid::PickList items{{"1", typed, typed}, {"2", mask, mask}};
    for (auto form : {edits::EditForm::Client, edits::EditForm::ReportServer})
        edits::leaveError(type, form, typed, fs);
    edits::valueOfEditText(type, typed, items, fs);
    edits::editTextOfValue(type, typed, items, fs);
    edits::fieldTextOfEditText(type, typed, items, fs);
    edits::paintedText(type, typed, mask.substr(0, 4), fs);
    edits::normalizedAmountText(typed, fs);
    edits::PickListFilter(items).matching(mask);
    return 0;
}
