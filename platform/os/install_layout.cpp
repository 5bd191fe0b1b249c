/*
 * Derives an install layout from the running executable's folder and finds the per-user data
 * folder. installLayout passes executableFolder to installLayoutFor, which decides from folder
 * names and existing folders alone.
 */
#include "os/install_layout.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace zentra::os {

InstallLayout installLayoutFor(const fs::path& exeFolder) {
    fs::path bin = exeFolder.lexically_normal();
    // A trailing slash leaves an empty filename after normalizing, as in "/opt/z/bin/", so step up
    // to "/opt/z/bin" before testing the name.
    if (!bin.has_filename() && bin.has_parent_path()) bin = bin.parent_path();
    if (bin.filename() != "bin") return {};
    const fs::path prefix = bin.parent_path();
    std::error_code ec;
    const fs::path lib = prefix / "lib" / "zentra";
    const fs::path share = prefix / "share" / "zentra";
    if (!fs::is_directory(lib, ec) || !fs::is_directory(share, ec)) return {};
    return InstallLayout{bin, lib, share};
}

fs::path executableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When /proc/self/exe cannot be read the current folder is used, and that is an empty path if
    // it fails too.
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

InstallLayout installLayout() {
    return installLayoutFor(executableFolder());
}

fs::path userDataFolder() {
    // The XDG rules: a relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "zentra";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "zentra";
    return {};
}

}  // namespace zentra::os
