// Quick table and tree reports: a framed print grid laid out straight from a caller's data set
// or tree, with a title, column titles repeated on every page, per-type alignment, pick lists
// and totals. Pure C++ over the print grid; the options dialog and the message box come in
// through small interfaces so headless runs and tests pass fixed values and record messages.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kv_quick_sources.h"

namespace zentra::report {
class TKelvoGrid;
class ITextMeasurer;
}  // namespace zentra::report

namespace kelvo::automation {

// One column of a table report; texts are cp1251.
struct QuickColumn {
    std::string Title;
    std::string FieldName;
    int32_t Width = 0;
    std::vector<std::pair<std::string, std::string>> PickList;  // StoreValue, ShowValue
};

// What the report properties dialog decides; texts are cp1251.
struct QuickOptions {
    std::string Title;
    std::string FontName;
    int FontSize = 10;
    bool Frames = true;
    bool Totals = true;
};

// The report properties dialog; false when the user cancelled.
class IQuickOptionsUi {
  public:
    virtual ~IQuickOptionsUi() = default;
    virtual bool Ask(QuickOptions& options, bool tree) = 0;
};

// Takes the object's values as they are: the headless and test form of the dialog.
class FixedQuickOptions : public IQuickOptionsUi {
  public:
    bool Ask(QuickOptions&, bool) override { return true; }
};

// The error box of a build (caption and text, UTF-8).
class IQuickMessages {
  public:
    virtual ~IQuickMessages() = default;
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
};

inline constexpr const char* kTableErrorCaption = "Ошибка быстрой печати.";
inline constexpr const char* kTreeErrorCaption = "Ошибка печати дерева.";
// Trees deeper than this are taken for cycles.
inline constexpr int kMaxTreeDepth = 256;

// The font factor: FontSize / 9 rounded to the nearest integer, halves to even. Sizes 1 to 4
// give 0, so every column then takes the sheet's default width.
int FontFactor(int fontSize);
// The last column the title is joined over (0: no join), from the columns' widths.
int TitleJoinColumn(const std::vector<int32_t>& widths, int factor);
// The base of the default file names: the first "Отчет:" and every double quote removed,
// trimmed, and characters a file name cannot hold mapped to "_" (cp1251 in and out).
std::string DefaultFileBase(std::string_view title);
// The size the dialog's size box gives: its text as a whole number, else 9.
int FontSizeFromText(std::string_view text);
// The date/time line's value: the current moment as dd.MM.yyyy hh:mm:ss.
std::string NowText();

// Everything a build needs besides the source.
struct QuickLayout {
    QuickOptions Options;
    int Orientation = 0;                                // 0 portrait, 1 landscape
    std::string Now;                                    // the text after "дата/время : "
    zentra::report::ITextMeasurer* Measurer = nullptr;  // null: sized by the font size
};

// Steps 1-12 of the table report into an empty grid. Throws std::runtime_error (UTF-8 text)
// when the build cannot go on; what was laid out so far stays in the grid, and the source's
// position, mark and controls are restored on every path.
void BuildTableReport(zentra::report::TKelvoGrid& grid, const KvDataSetSource& source,
                      const std::vector<QuickColumn>& columns, const QuickLayout& layout);
// The tree report into an empty grid; same error contract.
void BuildTreeReport(zentra::report::TKelvoGrid& grid, const KvTreeSource& source,
                     const QuickLayout& layout);

// The source behind a handle of the registry, or a std::runtime_error naming the handle.
const KvDataSetSource& DataSetOfHandle(int32_t handle);
const KvTreeSource& TreeOfHandle(int32_t handle);

}  // namespace kelvo::automation
