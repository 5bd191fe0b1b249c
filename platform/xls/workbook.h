// A small workbook model shared by the report exports and the order workbook: one or more
// sheets of text, number and blank cells with styles (font, number format, alignment, rotation,
// borders, fill), merges, column widths, row heights and page setup. Two writers serialise it:
// BIFF8 in a compound file (".xls") and Office Open XML through libxlsxwriter (".xlsx").
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zentra::xls {

// Colours are 0xRRGGBB.
using Rgb = uint32_t;

// Excel's limits that both formats share.
inline constexpr int kMaxTextLength = 32767;  // characters in one cell
inline constexpr int kMaxSheetNameLength = 31;
inline constexpr int kBiffMaxCols = 256;
inline constexpr int kBiffMaxRows = 65536;
inline constexpr int kXlsxMaxCols = 16384;
inline constexpr int kXlsxMaxRows = 1048576;

enum class HAlign : uint8_t { General, Left, Center, Right, Justify };
enum class VAlign : uint8_t { Bottom, Top, Center };
enum class LineStyle : uint8_t {
    None,
    Thin,
    Medium,
    Dashed,
    Dotted,
    Thick,
    Double,
    DashDot,
    DashDotDot
};

struct Edge {
    LineStyle Style = LineStyle::None;
    Rgb Color = 0;
    bool operator==(const Edge&) const = default;
    auto operator<=>(const Edge&) const = default;
};

struct Font {
    std::string Name = "Arial";
    double Size = 10;  // points
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    Rgb Color = 0;
    bool operator==(const Font&) const = default;
    auto operator<=>(const Font&) const = default;
};

struct Style {
    Font TextFont;
    std::string NumberFormat;  // empty: "General"
    HAlign Horz = HAlign::General;
    VAlign Vert = VAlign::Bottom;
    bool Wrap = false;
    int Rotation = 0;  // degrees, -90..90
    Edge Left, Right, Top, Bottom;
    std::optional<Rgb> Fill;  // solid fill
    bool operator==(const Style&) const = default;
    auto operator<=>(const Style&) const = default;
};

enum class CellKind : uint8_t { Blank, Number, Text };

struct Cell {
    int Row = 0, Col = 0;
    CellKind Kind = CellKind::Blank;
    double Number = 0;
    std::string Text;  // UTF-8
    int StyleIndex = 0;
};

struct Merge {
    int FirstRow = 0, FirstCol = 0, LastRow = 0, LastCol = 0;
};

struct PageSetup {
    double MarginLeft = 0.75, MarginRight = 0.75, MarginTop = 1, MarginBottom = 1;  // inches
    int Scale = 100;  // percent, 10..400
    bool Landscape = false;
    int PaperSize = 9;  // Excel's paper code, 9 = A4
};

class Sheet {
  public:
    explicit Sheet(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }

    void SetNumber(int row, int col, double value, int style = 0);
    // Texts longer than kMaxTextLength characters are cut to it.
    void SetText(int row, int col, std::string utf8, int style = 0);
    void SetBlank(int row, int col, int style = 0);
    void AddMerge(const Merge& m) { merges_.push_back(m); }
    // Column width in 1/256 of the width of the font's "0"; row height in points.
    void SetColumnWidth(int col, int width256) { colWidths_[col] = width256; }
    void SetRowHeight(int row, double points) { rowHeights_[row] = points; }
    PageSetup& Page() { return page_; }
    const PageSetup& Page() const { return page_; }

    // Cells ordered by row, then column; a later write to a position replaces the earlier.
    const std::vector<Cell>& Cells() const;
    const std::vector<Merge>& Merges() const { return merges_; }
    const std::map<int, int>& ColumnWidths() const { return colWidths_; }
    const std::map<int, double>& RowHeights() const { return rowHeights_; }
    // Highest used column and row (cells, merges, sizes), -1 when none.
    int LastCol() const;
    int LastRow() const;

  private:
    void Put(Cell c);
    std::string name_;
    mutable std::vector<Cell> cells_;
    mutable bool sorted_ = true;
    std::vector<Merge> merges_;
    std::map<int, int> colWidths_;
    std::map<int, double> rowHeights_;
    PageSetup page_;
};

class Workbook {
  public:
    Workbook();
    // Index of a style equal to this one, adding it when new. Index 0 is the default style.
    int AddStyle(const Style& s);
    const std::vector<Style>& Styles() const { return styles_; }
    // A new sheet; its name is cut to kMaxSheetNameLength characters and characters Excel
    // refuses in sheet names ([]:*?/\) are replaced by '_'.
    Sheet& AddSheet(const std::string& utf8Name);
    std::vector<Sheet>& Sheets() { return sheets_; }
    const std::vector<Sheet>& Sheets() const { return sheets_; }
    std::string Title;  // document property; not limited like sheet names

  private:
    std::vector<Style> styles_;
    std::map<Style, int> styleIndex_;
    std::vector<Sheet> sheets_;
};

// Number of Unicode characters in a UTF-8 text, and the text cut to at most n characters.
size_t Utf8Length(const std::string& s);
std::string Utf8Prefix(const std::string& s, size_t n);
// Sheet name made acceptable to Excel (see Workbook::AddSheet).
std::string SafeSheetName(const std::string& utf8Name);

}  // namespace zentra::xls
