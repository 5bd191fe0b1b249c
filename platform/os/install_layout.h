// Where an installed copy of the programs keeps its parts. A package puts the programs in
// <prefix>/bin, the libraries and the report runtime in <prefix>/lib/zentra and the shared,
// read-only data in <prefix>/share/zentra. Everything is found from the running executable's
// own folder, so an unpacked copy in any root works like the installed one. A build tree or a
// portable program folder has no such layout.
#pragma once

#include <filesystem>

namespace zentra::os {

struct InstallLayout {
    std::filesystem::path bin;    // the programs
    std::filesystem::path lib;    // KelvoReport.ocx, Runtime.lib, Morvane.dll, libkvauto.so
    std::filesystem::path share;  // empty and demo program folders, reports
    bool installed() const { return !share.empty(); }
};

// The layout around `exeFolder`: installed when it is a "bin" folder with "../lib/zentra" and
// "../share/zentra" beside it; otherwise all three paths are empty.
InstallLayout installLayoutFor(const std::filesystem::path& exeFolder);

// The folder of the running executable (symbolic links resolved, from /proc/self/exe).
std::filesystem::path executableFolder();

// installLayoutFor(executableFolder()).
InstallLayout installLayout();

// The per-user data folder of the client: $XDG_DATA_HOME/zentra, else ~/.local/share/zentra;
// empty when neither XDG_DATA_HOME nor HOME is set.
std::filesystem::path userDataFolder();

}  // namespace zentra::os
