// The text listing of a settings file that `gridlib-ufs dump` prints: one line per section,
// its bounds, splitter and page records, and one line per component record, fields separated
// by TAB, names in UTF-8:
//   section NAME SIZE / bounds L T W H STATE / splitter NAME NEIGHBOUR L T W H /
//   page NAME PAGE / record NAME CLASS SIZE
#pragma once

#include <string>
#include <string_view>

namespace zentra::formsetup {

// Throws UfsError (or StreamError for a record whose stream cannot be read) with the reason.
std::string dumpUfs(std::string_view file);

}  // namespace zentra::formsetup
