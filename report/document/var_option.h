// The "--var NAME:TYPE=VALUE" option of the report command lines: one named value handed to
// the report the way the automation object's AddVariable does.
#pragma once

#include <string>

#include "script.h"

namespace zentra::report {

// Parses the option's argument into `vars` (name and texts converted to cp1251). Answers an
// empty text when it worked, else what is wrong (UTF-8). TYPE is INTEGER, DOUBLE, BOOLEAN,
// PCHAR or VARIANT, case-blind.
std::string ParseVarOption(const std::string& arg, script::Variables& vars);

}  // namespace zentra::report
