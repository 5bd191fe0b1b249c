// The cell report that a data grid prints through the report server: cells addressed by
// column and row, each with a text and a format given as a comma text of Name=Value pairs
// (Align, VAlign, CellFrames, Width, WordWrap, Font.Size, TextFormat, Font.Style.Bold,
// Font.Style.Italic, Font.Style.Underline). Pure C++ over the print grid; the automation
// object's QR members and a grid printing in-process both use it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvo_grid.h"

namespace zentra::report {

// Delphi-style comma text: items separated by commas or blanks, an item in double quotes may
// hold both (a doubled quote stands for one).
std::vector<std::string> SplitCommaText(std::string_view text);

class CellReport {
  public:
    // Title and key are kept for the window; the font is every cell's until a format says
    // otherwise. Texts are cp1251.
    CellReport(std::string title, std::string key, std::string fontName, int fontSize);

    // Sets the cell's text and applies the format; throws std::invalid_argument for a position
    // outside the grid or a key or value it does not know.
    void SetCellData(int col, int row, std::string_view text, std::string_view format);

    TKelvoGrid& Grid() { return grid_; }
    const std::string& Title() const { return title_; }
    const std::string& Key() const { return key_; }

  private:
    TKelvoGrid grid_;
    std::string title_, key_, fontName_;
    int fontSize_;
};

}  // namespace zentra::report
