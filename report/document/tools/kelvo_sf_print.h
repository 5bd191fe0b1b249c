// The printing commands of kelvo-sf: pages, export, print.
#pragma once

#include <string>

namespace zentra::report {

// Runs `cmd` when it is a printing command and answers its exit code (2 for bad arguments);
// answers -1 for any other command.
int RunPrintCommand(const std::string& cmd, int argc, char** argv);

}  // namespace zentra::report
