// Texts of update packages come in several code pages: member names in CP866 (or UTF-8 when
// the archive says so), "update.xml" in whatever its prolog declares. Everything is turned into
// UTF-8 here, strictly: bytes that are invalid in the named encoding raise an error naming it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zentra::updates {

class EncodingFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The canonical name of an encoding label ("windows-1251", "utf-8", "utf-16le", "utf-16be",
// "cp866", "koi8-r"), or empty when the label is not one the installer reads.
std::string canonicalEncoding(std::string_view label);

// Converts `bytes` from `encoding` (a canonical name) to UTF-8; throws EncodingFailure with
// "Недопустимые символы в кодировке <name>" on the first invalid sequence.
std::string toUtf8(std::string_view bytes, std::string_view encoding);

// CP866 to UTF-8 (every byte has a character).
std::string cp866ToUtf8(std::string_view bytes);
// UTF-8 to CP866; false when a character has no CP866 byte.
bool utf8ToCp866(std::string_view utf8, std::string& out);

// UTF-8 to cp1251 for logs and exports whose characters may fall outside the code page: such
// characters become "?" instead of failing the whole file.
std::string utf8ToCp1251Lossy(std::string_view utf8);

}  // namespace zentra::updates
