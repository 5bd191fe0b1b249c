// BIFF8 workbook stream: globals (fonts, formats, cell styles, palette, sheets, shared strings)
// followed by one substream per sheet. Records over 8,224 bytes of data are not allowed, so the
// shared string table continues in CONTINUE records and merges are written in chunks.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "xls/xls_writer.h"

namespace zentra::xls {
namespace {

// Record() asserts this limit; SstBuilder and the merge loop split their data so that no record
// body passes it.
constexpr size_t kMaxRecordData = 8224;
constexpr int kStyleXfCount = 15;  // style XFs every workbook carries before its cell XFs

// Values are written little-endian, low byte first.
void Put16(std::string& o, uint32_t v) {
    o.push_back(char(v & 0xFF));
    o.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& o, uint32_t v) {
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}
void PutDouble(std::string& o, double v) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    Put32(o, uint32_t(bits));
    Put32(o, uint32_t(bits >> 32));
}
// Each record is a 16-bit id, a 16-bit data length, then the data.
void Record(std::string& o, uint16_t id, const std::string& body) {
    assert(body.size() <= kMaxRecordData);
    Put16(o, id);
    Put16(o, uint16_t(body.size()));
    o += body;
}

// UTF-8 to UTF-16 code units; malformed bytes become U+FFFD.
std::u16string ToUtf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        char32_t cp = 0xFFFD;
        // Only the bit pattern of continuation bytes is checked. A truncated sequence or a bad
        // continuation byte gives U+FFFD and advances one byte, so decoding resumes at the next
        // byte.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            ++i;
        } else {
            cp = len == 1 ? c : c & (0x7F >> len);
            bool ok = true;
            for (int k = 1; k < len; ++k) {
                unsigned char d = s[i + k];
                if ((d & 0xC0) != 0x80) ok = false;
                cp = (cp << 6) | (d & 0x3F);
            }
            i += ok ? len : 1;
            if (!ok) cp = 0xFFFD;
        }
        // Code points above U+FFFF become a surrogate pair: U+1F600 gives 0xD83D then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

bool Compressible(const std::u16string& u) {
    return std::all_of(u.begin(), u.end(), [](char16_t c) { return c < 0x100; });
}

// A string with a 8- or 16-bit length, flags and Latin-1 or UTF-16 characters.
void PutString(std::string& o, const std::string& utf8, bool shortLength) {
    std::u16string u = ToUtf16(utf8);
    // With an 8-bit length the text is cut to 255 UTF-16 units.
    if (shortLength) u.resize(std::min<size_t>(u.size(), 255));
    // The flags byte is 0 when every unit fits one byte, and those bytes are then written alone;
    // it is 1 for two-byte units.
    bool compressed = Compressible(u);
    if (shortLength)
        o.push_back(char(u.size()));
    else
        Put16(o, uint32_t(u.size()));
    o.push_back(compressed ? 0 : 1);
    for (char16_t c : u) {
        if (compressed)
            o.push_back(char(c));
        else
            Put16(o, c);
    }
}

// The colour table: the workbook's own colours first, in order of first use, then the usual
// colours; more than 56 distinct colours fall back to the nearest entry.
class Palette {
  public:
    explicit Palette(const Workbook& book) {
        // Adds a colour only if it is new and fewer than 56 are held, so the first 56 distinct
        // colours in order of use win and the rest map to the nearest entry.
        auto want = [&](Rgb c) {
            if (std::find(colors_.begin(), colors_.end(), c) == colors_.end() &&
                colors_.size() < 56)
                colors_.push_back(c);
        };
        // Font colours, visible edge colours and fills of all styles come first, then the 16 usual
        // colours, then white fills the table to 56 entries.
        for (const Style& s : book.Styles()) {
            want(s.TextFont.Color);
            for (const Edge* e : {&s.Left, &s.Right, &s.Top, &s.Bottom})
                if (e->Style != LineStyle::None) want(e->Color);
            if (s.Fill) want(*s.Fill);
        }
        static const Rgb kUsual[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                     0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000,
                                     0x800080, 0x008080, 0xC0C0C0, 0x808080};
        for (Rgb c : kUsual)
            want(c);
        while (colors_.size() < 56)
            colors_.push_back(0xFFFFFF);
    }
    // Palette index (8..63) of the colour.
    int IndexOf(Rgb c) const {
        // An exact match returns at once. Otherwise the entry with the smallest squared RGB
        // distance wins, the earlier one on ties; Rgb is read as 0xRRGGBB.
        int best = 0;
        long bestDist = -1;
        for (size_t i = 0; i < colors_.size(); ++i) {
            if (colors_[i] == c) return int(i) + 8;
            long dr = long(colors_[i] >> 16) - long(c >> 16);
            long dg = long((colors_[i] >> 8) & 0xFF) - long((c >> 8) & 0xFF);
            long db = long(colors_[i] & 0xFF) - long(c & 0xFF);
            long d = dr * dr + dg * dg + db * db;
            if (bestDist < 0 || d < bestDist) bestDist = d, best = int(i);
        }
        return best + 8;
    }
    // Count 56, then four bytes per colour: red, green, blue and a zero.
    std::string Body() const {
        std::string b;
        Put16(b, 56);
        for (Rgb c : colors_) {
            b.push_back(char(c >> 16));
            b.push_back(char((c >> 8) & 0xFF));
            b.push_back(char(c & 0xFF));
            b.push_back(0);
        }
        return b;
    }

  private:
    std::vector<Rgb> colors_;
};

std::string FontBody(const Font& f, const Palette& pal) {
    std::string b;
    // Height in twentieths of a point: 10.5 points gives 210.
    Put16(b, uint32_t(std::lround(f.Size * 20)));
    // The option bits repeat bold and underline for readers that look at them only.
    Put16(b, (f.Bold ? 0x01 : 0) | (f.Italic ? 0x02 : 0) | (f.Underline ? 0x04 : 0) |
                 (f.StrikeOut ? 0x08 : 0));
    Put16(b, pal.IndexOf(f.Color));
    Put16(b, f.Bold ? 700 : 400);
    Put16(b, 0);  // escapement
    b.push_back(f.Underline ? 1 : 0);
    b.push_back(0);  // family
    b.push_back(1);  // character set: default
    b.push_back(0);
    PutString(b, f.Name, true);
    return b;
}

int LineCode(LineStyle s) {
    switch (s) {
        case LineStyle::None:
            return 0;
        case LineStyle::Thin:
            return 1;
        case LineStyle::Medium:
            return 2;
        case LineStyle::Dashed:
            return 3;
        case LineStyle::Dotted:
            return 4;
        case LineStyle::Thick:
            return 5;
        case LineStyle::Double:
            return 6;
        case LineStyle::DashDot:
            return 9;
        case LineStyle::DashDotDot:
            return 11;
    }
    // Reached only for a value outside the listed enumerators; it writes a thin line.
    return 1;
}

std::string XfBody(int font, int format, const Style* s, const Palette& pal) {
    std::string b;
    Put16(b, font);
    Put16(b, format);
    // With no style the record is a style XF using font 0 and format 0; with a style, font and
    // format are the indices chosen in WriteBiff8.
    Put16(b, s ? 0x0001 : 0xFFF5);  // cell XF (locked, parent 0) or style XF
    int horz = 0, vert = 2, rot = 0;
    bool wrap = false;
    if (s) {
        horz = s->Horz == HAlign::Left      ? 1
               : s->Horz == HAlign::Center  ? 2
               : s->Horz == HAlign::Right   ? 3
               : s->Horz == HAlign::Justify ? 5
                                            : 0;
        vert = s->Vert == VAlign::Top ? 0 : s->Vert == VAlign::Center ? 1 : 2;
        int r = std::clamp(s->Rotation, -90, 90);
        // Rotation is clamped to -90..90. 0..90 is written as is and negatives as 90 plus their
        // size, so -45 gives 135.
        rot = r >= 0 ? r : 90 - r;
        wrap = s->Wrap;
    }
    // Horizontal code in bits 0-2, wrap in bit 3, vertical code from bit 4.
    b.push_back(char(horz | (wrap ? 8 : 0) | (vert << 4)));
    b.push_back(char(rot));
    b.push_back(0);
    b.push_back(char(s ? 0xFC : 0x00));
    uint32_t b1 = 0, b2 = 0, colors = 0x40 | (0x41 << 7);
    if (s) {
        auto color = [&](const Edge& e) {
            return e.Style == LineStyle::None ? 0 : pal.IndexOf(e.Color);
        };
        // Four 4-bit line styles come first, then the left and right colour indices at bits 16 and
        // 23; a thin left and medium bottom give 0x2001 in the low 16 bits.
        b1 = LineCode(s->Left.Style) | (LineCode(s->Right.Style) << 4) |
             (LineCode(s->Top.Style) << 8) | (LineCode(s->Bottom.Style) << 12) |
             (color(s->Left) << 16) | (color(s->Right) << 23);
        // Top and bottom colour indices sit at bits 0 and 7; a missing edge gets index 0.
        b2 = color(s->Top) | (color(s->Bottom) << 7);
        if (s->Fill) {
            b2 |= 1u << 26;  // solid pattern
            // The fill colour replaces the low 7 bits of the colours field.
            colors = pal.IndexOf(*s->Fill) | (0x41 << 7);
        }
    }
    Put32(b, b1);
    Put32(b, b2);
    Put16(b, colors);
    return b;
}

// The shared string table and its index of buckets, both placed at stream offset `base`.
class SstBuilder {
  public:
    int Add(const std::string& s) {
        ++total_;
        // Equal strings share one index, but every call, duplicates too, counts toward total_,
        // which is written first in the SST. strings_ points at the map keys, which stay put when
        // the map rehashes.
        auto [it, added] = index_.emplace(s, int(strings_.size()));
        if (added) strings_.push_back(&it->first);
        return it->second;
    }
    // SST, CONTINUE records and EXTSST as they appear at stream offset `base`.
    std::string Records(size_t base) const {
        std::string out, body;
        uint16_t id = 0x00FC;
        Put32(body, total_);
        Put32(body, uint32_t(strings_.size()));
        auto flush = [&] {
            Record(out, id, body);
            body.clear();
            id = 0x003C;
        };
        // Strings per EXTSST bucket, at least 8: 2,000 strings give 2000 / 128 + 1 = 16.
        size_t perBucket = std::max<size_t>(8, strings_.size() / 128 + 1);
        std::string ext;
        Put16(ext, uint32_t(perBucket));
        for (size_t i = 0; i < strings_.size(); ++i) {
            std::u16string u = ToUtf16(*strings_[i]);
            bool compressed = Compressible(u);
            size_t unit = compressed ? 1 : 2;
            // The header (length and flags) and the first character stay in one record.
            if (body.size() + 3 + unit > kMaxRecordData) flush();
            if (i % perBucket == 0) {
                // Each bucket entry holds the absolute stream offset of the string's header,
                // counting the 4-byte header of the current record, then its offset within that
                // record, then zero. These offsets are right only if `base` is where the output
                // lands.
                Put32(ext, uint32_t(base + out.size() + 4 + body.size()));
                Put16(ext, uint32_t(4 + body.size()));
                Put16(ext, 0);
            }
            Put16(body, uint32_t(u.size()));
            body.push_back(compressed ? 0 : 1);
            size_t done = 0;
            while (done < u.size()) {
                // Characters that still fit; a string that runs out of room carries on in a new
                // CONTINUE record.
                size_t room = (kMaxRecordData - body.size()) / unit;
                if (room == 0) {
                    flush();
                    body.push_back(compressed ? 0 : 1);  // a continued string repeats its flags
                    continue;
                }
                size_t n = std::min(room, u.size() - done);
                for (size_t k = 0; k < n; ++k) {
                    if (compressed)
                        body.push_back(char(u[done + k]));
                    else
                        Put16(body, u[done + k]);
                }
                done += n;
            }
        }
        // Writes the record still being filled; with no strings it is an SST holding only the two
        // counts.
        flush();
        assert(ext.size() <= kMaxRecordData);
        Record(out, 0x00FF, ext);
        return out;
    }

  private:
    uint32_t total_ = 0;
    std::unordered_map<std::string, int> index_;
    std::vector<const std::string*> strings_;
};

std::string BofBody(uint16_t type) {
    std::string b;
    Put16(b, 0x0600);
    Put16(b, type);
    Put16(b, 0x0DBB);
    Put16(b, 0x07CC);
    Put32(b, 0);
    Put32(b, 6);
    return b;
}

std::string SheetStream(const Sheet& sheet, SstBuilder& sst) {
    std::string o;
    // The sheet substream is written as BOF, margins, page setup, column widths, dimensions, rows,
    // cells, window, merges, EOF.
    Record(o, 0x0809, BofBody(0x0010));
    const PageSetup& p = sheet.Page();
    auto margin = [&](uint16_t id, double v) {
        std::string b;
        PutDouble(b, v);
        Record(o, id, b);
    };
    margin(0x0026, p.MarginLeft);
    margin(0x0027, p.MarginRight);
    margin(0x0028, p.MarginTop);
    margin(0x0029, p.MarginBottom);
    {
        std::string b;
        Put16(b, p.PaperSize);
        // Scale is clamped to 10..400.
        Put16(b, std::clamp(p.Scale, 10, 400));
        Put16(b, 1);                              // first page number
        Put16(b, 1);                              // fit to width
        Put16(b, 1);                              // fit to height
        Put16(b, p.Landscape ? 0x0000 : 0x0002);  // orientation valid, portrait bit
        Put16(b, 600);
        Put16(b, 600);
        PutDouble(b, 0.5);
        PutDouble(b, 0.5);
        Put16(b, 1);
        Record(o, 0x00A1, b);
    }
    for (auto [col, width] : sheet.ColumnWidths()) {
        std::string b;
        Put16(b, col);
        Put16(b, col);
        // Width is clamped to 0..0xFFFF; the column's XF is 15, the cell XF of the workbook's
        // first style.
        Put16(b, std::clamp(width, 0, 0xFFFF));
        Put16(b, kStyleXfCount);
        Put16(b, 0);
        Put16(b, 0);
        Record(o, 0x007D, b);
    }
    const auto& cells = sheet.Cells();
    {
        std::string b;
        int lastRow = sheet.LastRow(), lastCol = sheet.LastCol();
        Put32(b, 0);
        // The last row and column are written as one past the last used, so a sheet whose last row
        // is 9 gives 10.
        Put32(b, uint32_t(lastRow + 1));
        Put16(b, 0);
        Put16(b, uint32_t(lastCol + 1));
        Put16(b, 0);
        Record(o, 0x0200, b);
    }
    for (auto [row, points] : sheet.RowHeights()) {
        std::string b;
        Put16(b, row);
        Put16(b, 0);
        Put16(b, 0);
        // Height in twentieths of a point, clamped to 0..0x7FFF: 15 points gives 300.
        Put16(b, std::clamp<long>(std::lround(points * 20), 0, 0x7FFF));
        Put16(b, 0);
        Put16(b, 0);
        Put32(b, 0x00000140u | (uint32_t(kStyleXfCount) << 16));
        Record(o, 0x0208, b);
    }
    std::string b;
    for (const Cell& c : cells) {
        b.clear();
        Put16(b, c.Row);
        Put16(b, c.Col);
        // Cell XFs follow the 15 style XFs in workbook style order, so style index k is XF 15 + k.
        Put16(b, kStyleXfCount + c.StyleIndex);
        switch (c.Kind) {
            case CellKind::Blank:
                Record(o, 0x0201, b);
                break;
            case CellKind::Number:
                PutDouble(b, c.Number);
                Record(o, 0x0203, b);
                break;
            case CellKind::Text:
                // Text goes into the shared table and the cell holds only its index, so the SST
                // can be built only after every sheet.
                Put32(b, sst.Add(c.Text));
                Record(o, 0x00FD, b);
                break;
        }
    }
    {
        std::string w;
        Put16(w, 0x06B6);
        Put16(w, 0);
        Put16(w, 0);
        Put32(w, 64);
        Put16(w, 0);
        Put16(w, 0);
        Put32(w, 0);
        Record(o, 0x023E, w);
    }
    const auto& merges = sheet.Merges();
    // At most 1027 ranges per record: 2 + 1027 * 8 = 8,218 bytes fits the limit, while 1028 would
    // need 8,226.
    for (size_t start = 0; start < merges.size(); start += 1027) {
        size_t n = std::min<size_t>(1027, merges.size() - start);
        std::string m;
        Put16(m, uint32_t(n));
        for (size_t i = start; i < start + n; ++i) {
            Put16(m, merges[i].FirstRow);
            Put16(m, merges[i].LastRow);
            Put16(m, merges[i].FirstCol);
            Put16(m, merges[i].LastCol);
        }
        Record(o, 0x00E5, m);
    }
    Record(o, 0x000A, {});
    return o;
}

}  // namespace

std::string WriteBiff8(const Workbook& book) {
    // Sizes are checked before anything is written, so a sheet that is too large leaves no partial
    // output.
    for (const Sheet& s : book.Sheets()) {
        if (s.LastCol() >= kBiffMaxCols)
            throw XlsError("Лист \"" + s.Name() +
                           "\" шире 256 столбцов, предела формата .xls; "
                           "сохраните его в формате .xlsx");
        if (s.LastRow() >= kBiffMaxRows)
            throw XlsError("Лист \"" + s.Name() +
                           "\" длиннее 65536 строк, предела формата .xls; "
                           "сохраните его в формате .xlsx");
    }
    Palette pal(book);
    std::string g;
    Record(g, 0x0809, BofBody(0x0005));
    {
        std::string b;
        Put16(b, 1200);  // code page: UTF-16
        Record(g, 0x0042, b);
    }
    {
        std::string b;
        for (int v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 600})
            Put16(b, v);
        Record(g, 0x003D, b);
    }
    // Fonts: four copies of the default, then each distinct font; index 4 does not exist.
    std::map<Font, int> fontIndex;
    std::vector<const Font*> fonts;
    // Requires at least one style; the first style's font fills the four default font slots.
    Font defaultFont = book.Styles().front().TextFont;
    for (int i = 0; i < 4; ++i)
        Record(g, 0x0031, FontBody(defaultFont, pal));
    for (const Style& s : book.Styles()) {
        // Fonts are keyed by value, so styles with equal fonts share one record. The first
        // distinct font gets index 5 because index 4 is skipped.
        if (fontIndex.emplace(s.TextFont, int(fonts.size()) + 5).second) {
            fonts.push_back(&s.TextFont);
            Record(g, 0x0031, FontBody(s.TextFont, pal));
        }
    }
    // Number formats: "General" and "@" are built in, others numbered from 164.
    std::map<std::string, int> formatIndex{{"", 0}, {"General", 0}, {"@", 49}};
    for (const Style& s : book.Styles()) {
        if (formatIndex.count(s.NumberFormat)) continue;
        // The map starts with three entries, so the first custom format gets 164 and the next 165.
        int index = 164 + int(formatIndex.size()) - 3;
        formatIndex.emplace(s.NumberFormat, index);
        std::string b;
        Put16(b, index);
        PutString(b, s.NumberFormat, false);
        Record(g, 0x041E, b);
    }
    for (int i = 0; i < kStyleXfCount; ++i)
        Record(g, 0x00E0, XfBody(0, 0, nullptr, pal));
    // One cell XF per style, in the same order as Styles(), which the 15 + StyleIndex in the cell
    // records relies on.
    for (const Style& s : book.Styles())
        Record(g, 0x00E0,
               XfBody(fontIndex.at(s.TextFont), formatIndex.at(s.NumberFormat), &s, pal));
    {
        std::string b;
        Put16(b, 0x8000);
        b.push_back(0);
        b.push_back(char(0xFF));
        Record(g, 0x0293, b);
    }
    Record(g, 0x0092, pal.Body());
    std::vector<size_t> sheetPositionAt;
    for (const Sheet& s : book.Sheets()) {
        std::string b;
        Put32(b, 0);  // patched below
        b.push_back(0);
        b.push_back(0);
        PutString(b, s.Name(), true);
        // Remembers where the 32-bit offset field starts, after the 4-byte record header, so that
        // it can be patched once the sheet positions are known.
        sheetPositionAt.push_back(g.size() + 4);
        Record(g, 0x0085, b);
    }
    SstBuilder sst;
    std::vector<std::string> sheets;
    // Sheets are rendered before the SST because rendering fills it; the SST is then given
    // g.size() so that its EXTSST offsets match where it is appended.
    for (const Sheet& s : book.Sheets())
        sheets.push_back(SheetStream(s, sst));
    g += sst.Records(g.size());
    Record(g, 0x000A, {});
    // The first sheet starts right after the globals' EOF; each later one follows the previous
    // sheet's bytes.
    size_t pos = g.size();
    for (size_t i = 0; i < sheets.size(); ++i) {
        uint32_t v = uint32_t(pos);
        for (int k = 0; k < 4; ++k)
            g[sheetPositionAt[i] + k] = char((v >> (8 * k)) & 0xFF);
        pos += sheets[i].size();
    }
    for (const std::string& s : sheets)
        g += s;
    return CompoundFile(g, SummaryInformation(book.Title));
}

}  // namespace zentra::xls
