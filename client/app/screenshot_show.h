// Zentra --screenshot OUT.png --show WHAT: one window or dialog of the client, filled as a user
// would see it, saved as a picture of its client area.
#pragma once

#include <filesystem>
#include <string>

namespace zentra::app {

class TfMain;

// WHAT is "product:FID" (the main window with the product current and its details shown),
// "picture:FID" (the full-size picture window) or "analogues:FID" (the analogue window).
// `width`/`height` (> 0) size the main window. Returns the exit code; errors on stderr.
int saveShownWindow(TfMain& main, const std::string& what, const std::filesystem::path& out,
                    int width, int height);

}  // namespace zentra::app
