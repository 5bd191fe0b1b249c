// Texts placed into HTML or XML markup.
#pragma once

#include <string>
#include <string_view>

namespace zentra::text {

// The markup characters & < > " as entities, so that data never becomes markup. Works on any
// ASCII-compatible encoding (UTF-8, cp1251): other bytes pass unchanged.
std::string escapeMarkup(std::string_view s);

// A UTF-8 page as cp1251 bytes for a file that declares charset=windows-1251: characters the
// code page cannot hold become numeric references ("&#8364;" style), which every HTML reader
// understands, so nothing is lost or replaced. Malformed bytes become "?".
std::string utf8ToCp1251Markup(std::string_view utf8);

}  // namespace zentra::text
