// Helpers shared by the layer's own sources (not exported).
#pragma once

#include <string>
#include <string_view>

#include "kvauto.h"

namespace kvauto::detail {

// UTF-8 <-> UTF-16; bytes that are not UTF-8 travel as lone surrogates U+DC80..U+DCFF.
std::u16string Utf8ToUtf16(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view units);
KvStr NewStr(std::u16string_view units);
std::u16string_view View(const KvStr s);
// Fills error information with UTF-8 texts (the previous strings are freed).
void SetError(KvErrorInfo* err, KvStatus code, std::string_view source, std::string_view text);

}  // namespace kvauto::detail
