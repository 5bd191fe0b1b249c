// Fuzz target for the reader of dialog form text: any bytes must end in a tree or in
// FormTextError, within the limits, never in a crash, a hang or another exception.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "forms/form_classes.h"
#include "forms/form_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelvo::forms::FormLimits limits;
    limits.maxSource = 1u << 16;
    limits.maxLiteral = 4096;
    try {
        const auto root = kelvo::forms::parseFormText(
            std::string_view(reinterpret_cast<const char*>(data), size), limits);
        kelvo::forms::checkFormComponents(root);
    } catch (const kelvo::forms::FormTextError&) {
    }
    return 0;
}
