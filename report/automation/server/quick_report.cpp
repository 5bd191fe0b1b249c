#include "quick_report.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "cell_ref.h"
#include "kelvo_grid.h"
#include "kvauto.h"
#include "text/cp1251.h"
#include "text/format_settings.h"
#include "text_measurer.h"

namespace zr = zentra::report;
namespace zt = zentra::text;

namespace kelvo::automation {

namespace {

constexpr uint32_t kFramesThin = 0x01010101u;   // all four edges solid, 1 pixel
constexpr uint32_t kFramesThick = 0x02020202u;  // all four edges solid, 2 pixels
constexpr uint8_t kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2;
constexpr uint8_t kVAlignCentre = 2;
constexpr int kTitleJoinLimit = 500;  // pixels of columns the title may span

// A cp1251 literal from this UTF-8 source file.
std::string Cp(std::string_view utf8) {
    return zt::utf8ToCp1251(utf8);
}

// A source's UTF-8 text as the grid keeps it; characters cp1251 lacks print as "?".
std::string FromSource(const char* utf8) {
    return utf8 ? zt::utf8ToCp1251Replacing(utf8) : std::string();
}

// Blanks and control characters off both ends, as the data set's texts are printed.
std::string Trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

// Widths follow the point size: about 0.55 em a byte, lines 1.2 em, at 96 dots an inch.
class PointSizeMeasurer : public zr::ITextMeasurer {
  public:
    int TextWidth(const zr::TFontSpec& font, std::string_view text) override {
        return static_cast<int>(text.size() * Px(font) * 0.55 + 0.5);
    }
    int LineHeight(const zr::TFontSpec& font) override {
        return static_cast<int>(Px(font) * 1.2 + 0.5);
    }

  private:
    static double Px(const zr::TFontSpec& font) {
        return (font.Size > 0 ? font.Size : 9) * 96.0 / 72;
    }
};

// Calls into a data set, each failure turned into an error with the source's own reason.
class DataSetCalls {
  public:
    explicit DataSetCalls(const KvDataSetSource& s) : s_(s) {}
    void Check(int rc, const char* what) const {
        if (rc != 0) throw std::runtime_error(std::string(what) + ": " + Reason());
    }
    std::string Reason() const {
        const char* r = s_.last_error ? s_.last_error(s_.self) : nullptr;
        return r && *r ? r : "the data set failed";
    }
    const KvDataSetSource& s_;
};

// The row after `row`, or an error when the sheet has no more rows.
int NextRow(int row) {
    if (row >= zr::kMaxGridIndex)
        throw std::runtime_error("the sheet holds no more than " +
                                 std::to_string(zr::kMaxGridIndex + 1) +
                                 " rows; the report stops at the last one");
    return row + 1;
}

// Raises the row to the cell's text height when it is lower (fitting the row).
void FitRow(zr::TKelvoGrid& grid, int col, int row, zr::ITextMeasurer& m) {
    zr::TCellHandle h(grid, col, row);
    const int need = std::min(h.TextHeight(m), zr::kMaxRowHeight);
    if (grid.DrawnRowHeight(row) < need) grid.SetRowHeight(row, need);
}

// Steps 1-6, shared by both reports: page settings, the date/time line, the title. The title
// row is fitted once the column widths and the join are known, since a fit only ever raises a
// row and the sheet's default width would make it far too tall.
void CommonStart(zr::TKelvoGrid& grid, const QuickLayout& layout, zr::ITextMeasurer& m) {
    zr::TPageSettings ps = grid.GetPageSettings();
    ps.MarginLeft = ps.MarginTop = ps.MarginRight = ps.MarginBottom = 1.5;
    ps.Orientation = layout.Orientation;
    grid.SetPageSettings(ps);
    grid.GetCell(0, 0).SetText(Cp("дата/время : ") + layout.Now);
    zr::TCellHandle title = grid.GetCell(0, 1);
    title.SetOptions(zr::kOptWordWrap);
    title.SetFontSize(layout.Options.FontSize + 2);
    if (!layout.Options.FontName.empty()) title.SetFontName(layout.Options.FontName);
    title.SetFontStyle(zr::kFontBold);
    title.SetHorzAlign(kAlignLeft);
    title.SetVertAlign(kVAlignCentre);
    title.SetText(layout.Options.Title);
    grid.HeaderGroups().push_back(zr::THeaderGroup{0, {1}, {}});
}

// A framed, bold, centred column title in row 2 that joins the page-header group.
void HeaderCell(zr::TKelvoGrid& grid, int col, int width, const std::string& text,
                const QuickOptions& o, zr::ITextMeasurer& m) {
    grid.SetColWidth(col, width);
    zr::TCellHandle h = grid.GetCell(col, 2);
    h.SetFontSize(o.FontSize);
    if (!o.FontName.empty()) h.SetFontName(o.FontName);
    h.SetFontStyle(zr::kFontBold);
    h.SetText(text);
    h.SetFrames(kFramesThick);
    h.SetVertAlign(kVAlignCentre);
    h.SetHorzAlign(kAlignCentre);
    h.SetGroupIndex(0);
    h.SetOptions(zr::kOptWordWrap);
    FitRow(grid, col, 2, m);
    grid.HeaderGroups().back().Cells.push_back(zr::TCellPos{col, 2});
}

// How a column's values are laid out, resolved once before the walk.
struct ResolvedColumn {
    int field = -1;
    bool blob = false;
    int type = KV_FT_OTHER;
    // The shared format of the column's cells, made on the first row; the first cell keeps it
    // alive, and its index is read at each use since the list may renumber.
    const zr::TCellFormat* format = nullptr;
    int sumIndex = -1;  // index into the totals, or -1
};

bool IsIntegerSum(int t) {
    return t == KV_FT_INTEGER;
}
bool IsFloatType(int t) {
    return t == KV_FT_FLOAT || t == KV_FT_CURRENCY || t == KV_FT_BCD;
}

// The format of a column's data cells, applied to the first cell and shared from then on.
void StyleDataCell(zr::TCellHandle& h, const QuickColumn& c, const ResolvedColumn& rc,
                   const QuickOptions& o) {
    h.SetFontSize(o.FontSize);
    if (!o.FontName.empty()) h.SetFontName(o.FontName);
    h.SetOptions(zr::kOptWordWrap);
    if (o.Frames) h.SetFrames(kFramesThin);
    if (!c.PickList.empty()) return;
    switch (rc.type) {
        case KV_FT_SMALLINT:
        case KV_FT_INTEGER:
        case KV_FT_WORD:
            h.SetHorzAlign(kAlignRight);
            break;
        case KV_FT_FLOAT:
        case KV_FT_CURRENCY:
        case KV_FT_BCD:
            h.SetHorzAlign(kAlignRight);
            h.SetDataFormat(Cp("# ##0.00"));
            break;
        case KV_FT_DATE:
        case KV_FT_TIME:
        case KV_FT_DATETIME:
            h.SetVertAlign(kVAlignCentre);
            break;
        default:
            break;
    }
}

// Restores the data set however the walk ends: back to the mark, mark freed, controls on.
class WalkRestore {
  public:
    explicit WalkRestore(const KvDataSetSource& s) : s_(s) {}
    ~WalkRestore() {
        if (haveMark_) {
            s_.goto_mark(s_.self, mark_);
            s_.free_mark(s_.self, mark_);
        }
        if (disabled_) s_.enable_controls(s_.self);
    }
    void Begin(const DataSetCalls& calls) {
        calls.Check(s_.get_mark(s_.self, &mark_), "the data set's position");
        haveMark_ = true;
        s_.disable_controls(s_.self);
        disabled_ = true;
    }

  private:
    const KvDataSetSource& s_;
    int64_t mark_ = 0;
    bool haveMark_ = false, disabled_ = false;
};

}  // namespace

int FontFactor(int fontSize) {
    return static_cast<int>(std::nearbyint(fontSize / 9.0));  // default rounding: halves to even
}

// The first column that would take the running sum past the limit ends the join there; the
// last column ends it when none does. No columns: no join.
int TitleJoinColumn(const std::vector<int32_t>& widths, int factor) {
    long long sum = 0;
    for (size_t k = 0; k < widths.size(); ++k) {
        const long long w = static_cast<long long>(factor) * widths[k];
        if (sum + w > kTitleJoinLimit) return static_cast<int>(k);
        sum += w;
        if (k + 1 == widths.size()) return static_cast<int>(k);
    }
    return 0;
}

std::string DefaultFileBase(std::string_view title) {
    std::string s(title);
    const std::string prefix = Cp("Отчет:");
    if (const auto at = s.find(prefix); at != std::string::npos) s.erase(at, prefix.size());
    std::string out;
    for (char c : s) {
        if (c == '"') continue;
        out += c;
    }
    out = Trimmed(out);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < ' ' || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '<' ||
            c == '>' || c == '|')
            c = '_';
    }
    if (out.empty() || out == "." || out == "..") out = Cp("Отчет");
    return out;
}

int FontSizeFromText(std::string_view text) {
    int size = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    return !text.empty() && ec == std::errc() && p == text.data() + text.size() ? size : 9;
}

std::string NowText() {
    return zt::utf8ToCp1251(zt::FormatSettings::russian().formatDateTime(zt::DateTime::now()));
}

void BuildTableReport(zr::TKelvoGrid& grid, const KvDataSetSource& source,
                      const std::vector<QuickColumn>& columns, const QuickLayout& layout) {
    PointSizeMeasurer fallback;
    zr::ITextMeasurer& m = layout.Measurer ? *layout.Measurer : fallback;
    const QuickOptions& o = layout.Options;
    const DataSetCalls calls(source);
    WalkRestore restore(source);  // declared first: it runs after every step below, on any path
    CommonStart(grid, layout, m);

    const int f = FontFactor(o.FontSize);
    const int n = static_cast<int>(columns.size());
    std::vector<int32_t> widths;
    for (const auto& c : columns)
        widths.push_back(c.Width);
    const int j = TitleJoinColumn(widths, f);
    if (j > 0) grid.Join(0, 1, j, 1);
    for (int k = 0; k < n; ++k)
        HeaderCell(grid, k, f * columns[k].Width, columns[k].Title, o, m);
    grid.SetColWidth(n, 2);
    FitRow(grid, 0, 1, m);

    // Fields are looked up once: a missing one stops the build before the first record.
    std::vector<ResolvedColumn> rc(columns.size());
    std::vector<double> sums;
    for (int k = 0; k < n; ++k) {
        const std::string name = zt::cp1251ToUtf8(columns[k].FieldName);
        rc[k].field = source.find_field(source.self, name.c_str());
        if (rc[k].field < 0)
            throw std::runtime_error("the data set has no field \"" + name + "\" (column " +
                                     std::to_string(k) + ")");
        rc[k].type = source.field_type(source.self, rc[k].field);
        rc[k].blob = source.is_blob(source.self, rc[k].field) != 0;
        if (o.Totals && columns[k].PickList.empty() &&
            (IsIntegerSum(rc[k].type) || IsFloatType(rc[k].type))) {
            rc[k].sumIndex = static_cast<int>(sums.size());
            sums.push_back(0);
        }
    }
    if (o.Totals) grid.GetCell(n, 2).SetText(" ");

    restore.Begin(calls);
    calls.Check(source.last(source.self), "going to the last record");
    calls.Check(source.first(source.self), "going to the first record");
    int r = 2;
    while (!source.eof(source.self)) {
        r = NextRow(r);
        for (int k = 0; k < n; ++k) {
            const QuickColumn& c = columns[k];
            ResolvedColumn& col = rc[k];
            std::string text;
            if (c.PickList.empty()) {
                text = Trimmed(FromSource(col.blob ? source.text_value(source.self, col.field)
                                                   : source.display_text(source.self, col.field)));
            } else {
                const std::string shown = FromSource(source.display_text(source.self, col.field));
                for (const auto& [store, show] : c.PickList)
                    if (store == shown) {
                        text = show;
                        break;
                    }
            }
            if (!col.format) {
                zr::TCellHandle h = grid.GetCell(k, r);
                StyleDataCell(h, c, col, o);
                col.format = &h.Format();
            }
            zr::TCellData& cell = grid.CreateCell(k, r);
            grid.SetFormatIndex(cell, col.format->Index);
            cell.GroupIndex = 1;
            cell.Text = std::move(text);
            FitRow(grid, k, r, m);
            if (col.sumIndex >= 0) sums[col.sumIndex] += source.float_value(source.self, col.field);
        }
        grid.CreateCell(n, r);
        calls.Check(source.next(source.self), "going to the next record");
    }

    if (o.Totals && !sums.empty()) {
        r = NextRow(r);
        zr::TCellHandle label = grid.GetCell(0, r);
        label.SetHorzAlign(kAlignRight);
        label.SetFontStyle(zr::kFontBold);
        label.SetFontSize(o.FontSize);
        if (!o.FontName.empty()) label.SetFontName(o.FontName);
        label.SetText(Cp("Итоги: "));
        FitRow(grid, 0, r, m);
        for (int k = 0; k < n; ++k) {
            if (rc[k].sumIndex < 0) continue;
            zr::TCellHandle h = grid.GetCell(k, r);
            h.SetFontSize(o.FontSize);
            if (!o.FontName.empty()) h.SetFontName(o.FontName);
            h.SetText(zt::utf8ToCp1251(
                zt::FormatSettings::russian().formatFixed(sums[rc[k].sumIndex], 2)));
            h.SetHorzAlign(kAlignRight);
            h.SetFontStyle(zr::kFontBold);
            h.SetGroupIndex(1);
        }
    }
}

void BuildTreeReport(zr::TKelvoGrid& grid, const KvTreeSource& source, const QuickLayout& layout) {
    PointSizeMeasurer fallback;
    zr::ITextMeasurer& m = layout.Measurer ? *layout.Measurer : fallback;
    const QuickOptions& o = layout.Options;
    auto check = [&](int rc, const char* what) {
        if (rc == 0) return;
        const char* why = source.last_error ? source.last_error(source.self) : nullptr;
        throw std::runtime_error(std::string(what) + ": " +
                                 (why && *why ? why : "the tree failed"));
    };
    CommonStart(grid, layout, m);
    const int f = FontFactor(o.FontSize);

    struct Col {
        std::string field;  // UTF-8, as the source looks it up
        int alignment;
    };
    std::vector<std::string> inText;  // fields of placement 0
    std::vector<Col> own;             // columns of placement 3
    HeaderCell(grid, 0, 400, FromSource(source.caption(source.self)), o, m);
    const int count = source.column_count(source.self);
    for (int i = 0; i < count; ++i) {
        KvTreeColumn c{};
        check(source.column(source.self, i, &c), "reading the tree's columns");
        if (!c.visible) continue;
        const std::string field = c.field ? c.field : "";
        if (c.placement == 0) {
            inText.push_back(field);
        } else if (c.placement == 3) {
            own.push_back(Col{field, c.alignment >= 0 && c.alignment <= 2 ? c.alignment : 0});
            HeaderCell(grid, static_cast<int>(own.size()), f * c.width, FromSource(c.caption), o,
                       m);
        }
    }
    const int last = static_cast<int>(own.size());
    grid.SetColWidth(last + 1, 2);
    FitRow(grid, 0, 1, m);

    // Depth-first without recursion: each entry is a node and the next child to visit. A
    // cycle shows as a path deeper than any real tree and stops the build.
    struct Frame {
        int64_t node;
        int next;
        int count;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{0, 0, source.child_count(source.self, 0)});
    int r = 2;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.count) {
            stack.pop_back();
            continue;
        }
        int64_t node = 0;
        check(source.child(source.self, top.node, top.next++, &node), "reading a node's children");
        if (static_cast<int>(stack.size()) > kMaxTreeDepth)
            throw std::runtime_error("the tree is deeper than " + std::to_string(kMaxTreeDepth) +
                                     " levels (does a node contain itself?)");
        r = NextRow(r);
        const int level = std::max(1, source.level(source.self, node));
        std::string text(static_cast<size_t>(std::min(level - 1, kMaxTreeDepth)) * 6, ' ');
        for (const auto& field : inText)
            text += ' ' + FromSource(source.value(source.self, node, field.c_str()));
        zr::TCellHandle h = grid.GetCell(0, r);
        h.SetText(text);
        h.SetGroupIndex(1);
        if (o.Frames) h.SetFrames(kFramesThin);
        for (int k = 0; k < last; ++k) {
            zr::TCellHandle v = grid.GetCell(k + 1, r);
            v.SetOptions(zr::kOptWordWrap);
            v.SetText(FromSource(source.value(source.self, node, own[k].field.c_str())));
            v.SetHorzAlign(static_cast<uint8_t>(own[k].alignment));
            if (o.Frames) v.SetFrames(kFramesThin);
            v.SetGroupIndex(1);
            FitRow(grid, k + 1, r, m);
        }
        grid.CreateCell(last + 1, r);
        stack.push_back(Frame{node, 0, source.child_count(source.self, node)});
    }
}

const KvDataSetSource& DataSetOfHandle(int32_t handle) {
    auto* s = static_cast<const KvDataSetSource*>(kv_handle_get(handle, KV_HANDLE_DATASET));
    if (!s)
        throw std::runtime_error("DataSet " + std::to_string(handle) + " is not a data set handle");
    return *s;
}

const KvTreeSource& TreeOfHandle(int32_t handle) {
    auto* s = static_cast<const KvTreeSource*>(kv_handle_get(handle, KV_HANDLE_TREE));
    if (!s)
        throw std::runtime_error("TreeView " + std::to_string(handle) + " is not a tree handle");
    return *s;
}

}  // namespace kelvo::automation
