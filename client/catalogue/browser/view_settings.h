// The numbered settings the browser window is arranged by, and the arrangement of its panels
// they give (picture, description and attribute panels, their splitters and columns).
#pragma once

#include <string>
#include <vector>

namespace zentra::db {
class Database;
}

namespace zentra::catalogue {

enum class PicturePlace { Right, Left, Hidden };

struct PanelLayout {
    PicturePlace picture = PicturePlace::Hidden;
    bool pictureVisible = false;
    bool pictureFillsColumn = false;  // else aligned to the top, 200 pixels high
    bool pictureSplitterVisible = false;
    bool descriptionVisible = false;
    bool descriptionFillsColumn = false;  // else aligned to the top, 200 pixels high
    bool attributesVisible = false;
    bool rightSplitterVisible = false;
    bool rightColumnVisible = false;
    bool mainRightSplitterVisible = false;
};

// Setting 13 ("0" right, "1" left under the tree, anything else hidden) with settings 14/15.
PanelLayout computePanelLayout(const std::string& picturePlace, bool description, bool attributes);

struct ViewSettings {
    std::string picturePlace = "2";  // 13
    bool showDescription = true;     // 14
    bool showAttributes = true;      // 15
    bool showAnalogues = false;      // 36
    std::string caption;             // 11
    bool internetUpdates = false;    // 23 is not "UPD_NO"
    bool highlightNew = true;        // 30
    int daysNew = 1;                 // 31, 1 when not a number
    int currency = 0;                // 33, 0 when not a number
    double clientDiscount = 0;       // 6, 0 when not a number (with a warning)
    std::string updateDate;          // 0
    std::vector<std::string> warnings;

    // Reads every setting, inserting missing ones with their defaults.
    static ViewSettings read(db::Database& db);
};

// The client discount (setting 6) as a number; a text that is not one gives nullopt.
bool parseDiscount(const std::string& text, double& out);

// The warning for a setting 6 that is not a number.
std::string badDiscountWarning(const std::string& text);

}  // namespace zentra::catalogue
