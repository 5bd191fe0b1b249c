// `Zentra --screenshot OUT.png --show NAME[:ARG]`: one window or dialog of the client, filled as a
// user would see it, pictured headless instead of the main window.
#pragma once

#include <QString>
#include <string>

namespace zentra::app {

class TfMain;

// Opens the named window over `main`, saves its picture to `file` and closes it. NAME is
// "product:FID" (the main window with the product current and its details shown),
// "picture:FID" (the full-size picture window), "analogues:FID" (the analogue window),
// "news[:LINK]", "search[:NAME]", "about" or "map". False (with the reason on standard error)
// for an unknown name or a window that cannot be shown.
bool screenshotShow(TfMain& main, const std::string& what, const QString& file, int width,
                    int height);

}  // namespace zentra::app
