// Texts placed into HTML or XML markup.
#pragma once

#include <string>
#include <string_view>

namespace zentra::text {

// The markup characters & < > " as entities, so that data never becomes markup. Works on any
// ASCII-compatible encoding (UTF-8, cp1251): other bytes pass unchanged.
std::string escapeMarkup(std::string_view s);

}  // namespace zentra::text
