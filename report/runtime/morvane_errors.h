// The error channel of "Morvane.dll", shared by its routines: the text behind last_error() and
// Kr_LastError (per thread, cp1251 or the engine's own text), and the mark that the failing
// routine answered with its documented failure value (Kr_LastErrorAnswered).
#pragma once

#include <string>

namespace kelvo::morvane {

// Every exported routine starts with this: a success leaves no text behind.
void clearLastError();
void setLastError(std::string text);
void markLastErrorAnswered();

}  // namespace kelvo::morvane
