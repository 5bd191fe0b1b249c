/*
 * Writes a print grid to the version 3.0 byte stream and reads it back, and hands version 1.7 data
 * to ImportGrid17. SaveGridStream writes, in order, the magic, version, titles, fonts, the format
 * list and two reserved lists, sizes, the non-empty cells, the sheet tables and the pictures, and
 * loadVersion3 reads them in the same order. The size and table readers are also used by
 * ImportGrid17. A load fills a fresh grid, checks its invariants, and only then swaps the content
 * into the target; progress notices go to the target throughout.
 */
#include "grid_stream.h"

#include <algorithm>
#include <cmath>

#include "file_io.h"
#include "kelvo_grid.h"

namespace zentra::report {

namespace {

// Written as a short text at the very start; LoadGridStream recognises the current format by it.
constexpr std::string_view kGridMagic = "KelvoGRID";
// Written after the magic as a double. When loading, only a version of at least 3.0 brings the
// picture section.
constexpr double kGridVersion = 3.0;
// Bytes of a format record without its data format: 1+4+2+2+1+4+1+1+4+4+1+2 = 27.
constexpr size_t kFormatRecordSize = 27;
// The smallest cell record: the flags byte plus a 16-bit column and a 16-bit row.
constexpr size_t kMinCellRecordSize = 5;
constexpr int kProgressStep = 100;

// Each bit marks an optional field as present in a cell record; an absent field keeps its default.
enum : uint8_t { kCellHasFormat = 1, kCellHasText = 2, kCellHasJoin = 4, kCellHasGroup = 8 };

// Sends progress to the grid for every 100th item only.
struct ProgressReporter {
    TKelvoGrid& grid;
    std::string name;
    int total;
    // The start notice (kind 0) goes out at once. The destructor sends the end notice (kind 2),
    // even when a throw leaves the block.
    ProgressReporter(TKelvoGrid& g, std::string n, int t) : grid(g), name(std::move(n)), total(t) {
        grid.Progress(name, 0, 0, total, 0);
    }
    void step(int done) {
        if (done % kProgressStep == 0) grid.Progress(name, 1, done, total, done);
    }
    ~ProgressReporter() { grid.Progress(name, 2, 0, total, total); }
};

void writeFormatList(ByteWriter& w, const TCellFormatList& list) {
    // A count followed by the records in list order, so a record's place in the file is the format
    // index that cell records refer to.
    w.u32(static_cast<uint32_t>(list.Count()));
    for (size_t i = 0; i < list.Count(); ++i)
        WriteFormatRecord(w, list.At(i));
}

void writeFormatVector(ByteWriter& w, const std::vector<TCellFormat>& list) {
    w.u32(static_cast<uint32_t>(list.size()));
    for (const TCellFormat& f : list)
        WriteFormatRecord(w, f);
}

std::vector<TCellFormat> readFormatVector(ByteReader& r) {
    size_t n = r.count(kFormatRecordSize, "форматы ячеек");
    std::vector<TCellFormat> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(ReadFormatRecord(r));
    return out;
}

// Length of a picture stored in its own file format, read from its header and checked
// against the bytes left.
size_t pictureLength(ByteReader& r, uint8_t kind) {
    // The header is read from the picture's start, and the reader is put back there at the end, so
    // the caller still has to read the picture bytes itself.
    size_t start = r.position();
    size_t len = 0;
    auto need = [&](size_t n) { r.need(n); };
    switch (kind) {
        case kPictureNone:
            return 0;
        case kPictureBitmap: {
            need(14);
            std::string_view h = r.bytes(14);
            // A BMP file header holds "BM" and then the whole file size in bytes 2 to 5.
            if (h[0] != 'B' || h[1] != 'M') throwDamaged("рисунок BMP без подписи \"BM\"");
            ByteReader hr(h);
            hr.seek(2);
            len = hr.u32();
            // A size under 14 could not even hold the file header.
            if (len < 14) throwDamaged("неверный размер рисунка BMP");
            break;
        }
        case kPictureIcon: {
            need(6);
            ByteReader hr(r.bytes(6));
            hr.u16();
            if (hr.u16() != 1) throwDamaged("значок без подписи ICO");
            size_t count = hr.u16();
            // Six header bytes (reserved, type 1, image count) are followed by 16-byte directory
            // entries; 2 images give a 38-byte directory.
            size_t dir = 6 + 16 * count;
            r.seek(start);
            need(dir);
            ByteReader dr(r.bytes(dir));
            dr.seek(6);
            len = dir;
            for (size_t i = 0; i < count; ++i) {
                dr.bytes(8);
                // Bytes 8 to 15 of an entry are the image's size and offset. The length is the
                // farthest image end, and never less than the directory itself.
                uint64_t size = dr.u32(), offset = dr.u32();
                len = std::max<uint64_t>(len, size + offset);
            }
            break;
        }
        case kPictureMetafile: {
            need(4);
            uint32_t key = ByteReader(r.bytes(4)).u32();
            r.seek(start);
            if (key == 0x9AC6CDD7u) {  // placeable WMF: 22-byte header, then the size in words
                need(32);
                ByteReader hr(r.bytes(32));
                hr.seek(22 + 6);
                len = 22 + static_cast<uint64_t>(hr.u32()) * 2;
            } else if (key == 1) {  // enhanced metafile: the total size sits in its header
                // An enhanced metafile header keeps its total size at byte 48, so 52 bytes are
                // needed to read it.
                need(52);
                ByteReader hr(r.bytes(52));
                hr.seek(48);
                len = hr.u32();
                if (len < 52) throwDamaged("неверный размер метафайла");
            } else {
                throwDamaged("неизвестный вид метафайла");
            }
            break;
        }
        default:
            throwDamaged("неизвестный вид рисунка (" + std::to_string(kind) + ")");
    }
    // need(len) proves the whole picture is present before its length is returned.
    r.seek(start);
    r.need(len);
    return len;
}

// The sheet's header, fixed-column and page-break tables.
void writeSheetTables(ByteWriter& w, const TKelvoGrid& g) {
    // The fixed 48-byte page settings come first; the tables follow in the order ReadHeaderGroups,
    // ReadFixedCols and ReadPageBreaks expect.
    TPageSettings p = g.GetPageSettings();
    w.i32(p.PaperIndex);
    w.i32(p.Orientation);
    w.f64(p.Scale);
    w.f64(p.MarginLeft);
    w.f64(p.MarginTop);
    w.f64(p.MarginRight);
    w.f64(p.MarginBottom);
    w.u32(static_cast<uint32_t>(g.HeaderGroups().size()));
    for (const THeaderGroup& h : g.HeaderGroups()) {
        w.i32(h.FirstGroup);
        w.u32(static_cast<uint32_t>(h.Groups.size()));
        for (uint8_t b : h.Groups)
            w.u8(b);
        w.u32(static_cast<uint32_t>(h.Cells.size()));
        for (const TCellPos& c : h.Cells) {
            w.i32(c.Col);
            w.i32(c.Row);
        }
    }
    w.u32(static_cast<uint32_t>(g.FixedCols().size()));
    for (const TFixedCols& f : g.FixedCols()) {
        w.u16(f.FirstCol);
        w.u16(f.LastCol);
        w.u16(f.FirstRow);
        w.u16(f.LastRow);
    }
    w.u32(static_cast<uint32_t>(g.PageBreaks().size()));
    for (uint16_t b : g.PageBreaks())
        w.u16(b);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

void WriteFormatRecord(ByteWriter& w, const TCellFormat& f) {
    // The flags byte only says whether a data format follows; an empty data format is not written
    // at all.
    w.u8(f.DataFormat.empty() ? 0 : 1);
    w.u32(f.FillColor);
    w.i16(f.FontIndex);
    w.i16(f.FontSize);
    w.u8(f.FontStyle);
    w.u32(f.FontColor);
    w.u8(f.HorzAlign);
    w.u8(f.VertAlign);
    w.u32(f.Frames);
    w.u32(f.FrameColor);
    w.u8(f.Options);
    w.i16(f.Angle);
    if (!f.DataFormat.empty()) w.shortText(f.DataFormat, "формат данных");
}

TCellFormat ReadFormatRecord(ByteReader& r) {
    TCellFormat f;
    uint8_t flags = r.u8();
    f.FillColor = r.u32();
    f.FontIndex = r.i16();
    f.FontSize = r.i16();
    f.FontStyle = r.u8();
    f.FontColor = r.u32();
    f.HorzAlign = r.u8();
    f.VertAlign = r.u8();
    f.Frames = r.u32();
    f.FrameColor = r.u32();
    f.Options = r.u8();
    f.Angle = r.i16();
    if (flags & 1) f.DataFormat = r.shortText();
    return f;
}

void WriteCellRecord(ByteWriter& w, const TCellData& c) {
    // The group is written as one byte, and -1 is written by leaving the field out, so only
    // -1..255 fit. The message shows the position 1-based.
    if (c.GroupIndex < -1 || c.GroupIndex > 255)
        throw FileFormatError("Номер группы " + std::to_string(c.GroupIndex) + " ячейки [" +
                              std::to_string(c.Row + 1) + "," + std::to_string(c.Col + 1) +
                              "] не помещается в файл (допустимо -1..255)");
    uint8_t flags = 0;
    // Each field still at its default (format 0, empty text, no join, group -1) is left out and
    // flagged absent.
    if (c.Format->Index != 0) flags |= kCellHasFormat;
    if (!c.Text.empty()) flags |= kCellHasText;
    if (c.IsJoined()) flags |= kCellHasJoin;
    if (c.GroupIndex != -1) flags |= kCellHasGroup;
    w.u8(flags);
    if (flags & kCellHasFormat) w.i32(c.Format->Index);
    w.u16(c.Col);
    w.u16(c.Row);
    if (flags & kCellHasText) w.shortText(c.Text, "текст ячейки");
    if (flags & kCellHasJoin) {
        w.u16(c.LastCol);
        w.u16(c.LastRow);
    }
    if (flags & kCellHasGroup) w.u8(static_cast<uint8_t>(c.GroupIndex));
}

TCellRecord ReadCellRecord(ByteReader& r) {
    TCellRecord rec;
    uint8_t flags = r.u8();
    if (flags & kCellHasFormat) rec.FormatIndex = r.i32();
    // LastCol and LastRow start equal to Col and Row, so a record without a join reads as a 1x1
    // rectangle.
    rec.Col = rec.LastCol = r.u16();
    rec.Row = rec.LastRow = r.u16();
    if (flags & kCellHasText) rec.Text = r.shortText();
    if (flags & kCellHasJoin) {
        rec.LastCol = r.u16();
        rec.LastRow = r.u16();
        if (rec.LastCol < rec.Col || rec.LastRow < rec.Row)
            throwDamaged("объединение ячейки [" + std::to_string(rec.Row) + "," +
                         std::to_string(rec.Col) + "] кончается раньше, чем начинается");
    }
    if (flags & kCellHasGroup) rec.GroupIndex = r.u8();
    return rec;
}

void PlaceLoadedCell(TKelvoGrid& g, const TCellRecord& rec, size_t& placeholders) {
    std::string at = "[" + std::to_string(rec.Row) + "," + std::to_string(rec.Col) + "]";
    // The index must name an entry already in the list loaded before the cells.
    if (rec.FormatIndex < 0 || static_cast<size_t>(rec.FormatIndex) >= g.Formats().Count())
        throwDamaged("ячейка " + at + " ссылается на несуществующий формат " +
                     std::to_string(rec.FormatIndex));
    // FindCell also finds a position covered by an earlier join, so a cell inside a join is
    // refused here as well.
    if (g.FindCell(rec.Col, rec.Row))
        throwDamaged("ячейка " + at + " повторяется или лежит внутри объединения");
    if (rec.LastCol != rec.Col || rec.LastRow != rec.Row) {
        // The counter runs across all calls for one load. Each join adds LastRow - Row, so a join
        // over rows 10 to 12 adds 2.
        placeholders += rec.LastRow - rec.Row;
        if (placeholders > kMaxLoadedPlaceholders)
            throwDamaged("слишком большие объединения ячеек");
        for (int row = rec.Row; row <= rec.LastRow; ++row)
            for (auto& c : g.RowCells(row)) {
                // Cells in a row are in column order, so the scan stops at the first cell past the
                // rectangle. Any earlier cell whose last column reaches rec.Col overlaps,
                // including one to the left whose join reaches in.
                if (c->Col > rec.LastCol) break;
                if (c->LastCol >= rec.Col)
                    throwDamaged("объединение ячейки " + at + " перекрывает другие ячейки");
            }
    }
    TCellData& c = g.CreateCell(rec.Col, rec.Row);
    c.Text = rec.Text;
    c.GroupIndex = rec.GroupIndex;
    g.SetFormatIndex(c, rec.FormatIndex);
    // The checks above leave the rectangle empty apart from this cell, so Join only adds the
    // placeholders.
    if (rec.LastCol != rec.Col || rec.LastRow != rec.Row)
        g.Join(rec.Col, rec.Row, rec.LastCol, rec.LastRow);
}

// ---------------------------------------------------------------------------------------------
// Version 3.0

std::string SaveGridStream(TKelvoGrid& g) {
    ByteWriter w;
    w.shortText(kGridMagic, "подпись");
    w.f64(kGridVersion);
    w.shortText(g.TopTitle(), "верхний колонтитул");
    w.shortText(g.BottomTitle(), "нижний колонтитул");
    w.u32(static_cast<uint32_t>(g.FontNames().Count()));
    for (const std::string& f : g.FontNames().Names())
        w.shortText(f, "имя шрифта");
    writeFormatList(w, g.Formats());
    writeFormatVector(w, g.ReservedFormats(0));
    writeFormatVector(w, g.ReservedFormats(1));
    // A 32-bit 1 that loadVersion3 reads and discards.
    w.u32(1);

    // A last column of -1 writes no widths; the same holds for rows.
    w.i32(g.LastCol());
    for (int c = 0; c <= g.LastCol(); ++c)
        w.u16(g.ColWidth(c));
    w.i32(g.LastRow());
    for (int r = 0; r <= g.LastRow(); ++r)
        w.u16(g.RowHeight(r));
    // The number of written cells is known only after empty cells are skipped, so a zero is
    // written now and patched afterwards.
    size_t countAt = w.size();
    w.u32(0);
    uint32_t written = 0;
    {
        ProgressReporter progress(g, ProgressSavingName(), static_cast<int>(g.CellCount()));
        int done = 0;
        const int highest = g.HighestRow();
        for (int r = 0; r <= highest; ++r)
            for (auto& c : g.RowCells(r)) {
                // Every stored cell is counted, placeholders included, so the count reaches the
                // CellCount total given to the reporter.
                progress.step(++done);
                // Placeholders are not saved; loading rebuilds them from the master's join.
                if (c->IsPlaceholder()) continue;
                // A cell with every field at its default writes nothing; loading then leaves that
                // position without a cell, which reads the same.
                bool empty = c->Text.empty() && !c->IsJoined() && c->GroupIndex == -1 &&
                             c->Format->Index == 0;
                if (empty) continue;
                WriteCellRecord(w, *c);
                ++written;
            }
    }
    w.patchU32(countAt, written);
    writeSheetTables(w, g);

    w.u32(static_cast<uint32_t>(g.Objects().size()));
    for (const TGridObjImg& o : g.Objects()) {
        w.u8(1);
        w.i32(o.Left);
        w.i32(o.Top);
        w.i16(o.Reserved);
        w.i32(o.Height);
        w.i32(o.Width);
        w.u8(o.PictureKind);
        if (o.PictureKind != kPictureNone) {
            // The picture must carry its own length, or the stream could not be read back.
            ByteReader check(o.Picture);
            if (pictureLength(check, o.PictureKind) != o.Picture.size())
                throw FileFormatError(
                    "Рисунок на листе повреждён: его размер не совпадает с заголовком");
            w.bytes(o.Picture);
        }
    }
    return w.take();
}

void ReadPageSettings(ByteReader& r, TKelvoGrid& g) {
    // 48 bytes: two 32-bit integers and five doubles.
    r.need(48);
    TPageSettings p;
    p.PaperIndex = r.i32();
    p.Orientation = r.i32();
    p.Scale = r.f64();
    p.MarginLeft = r.f64();
    p.MarginTop = r.f64();
    p.MarginRight = r.f64();
    p.MarginBottom = r.f64();
    g.SetPageSettings(p);
}

void ReadHeaderGroups(ByteReader& r, TKelvoGrid& g) {
    // 12 bytes at least per group: the first group and two counts.
    size_t headers = r.count(12, "группы заголовков");
    for (size_t i = 0; i < headers; ++i) {
        THeaderGroup h;
        h.FirstGroup = r.i32();
        size_t n = r.count(1, "группы в заголовке");
        std::string_view b = r.bytes(n);
        h.Groups.assign(b.begin(), b.end());
        size_t k = r.count(8, "ячейки заголовка");
        h.Cells.reserve(k);
        for (size_t j = 0; j < k; ++j) {
            TCellPos pos;
            pos.Col = r.i32();
            pos.Row = r.i32();
            h.Cells.push_back(pos);
        }
        g.HeaderGroups().push_back(std::move(h));
    }
}

void ReadFixedCols(ByteReader& r, TKelvoGrid& g) {
    size_t fixed = r.count(8, "закреплённые столбцы");
    for (size_t i = 0; i < fixed; ++i) {
        TFixedCols f;
        f.FirstCol = r.u16();
        f.LastCol = r.u16();
        f.FirstRow = r.u16();
        f.LastRow = r.u16();
        g.FixedCols().push_back(f);
    }
}

void ReadPageBreaks(ByteReader& r, TKelvoGrid& g) {
    size_t breaks = r.count(2, "разрывы страниц");
    for (size_t i = 0; i < breaks; ++i)
        g.PageBreaks().push_back(r.u16());
}

// Reads last column and widths, last row and heights.
void ReadSizes(ByteReader& r, TKelvoGrid& g) {
    int32_t lastCol = r.i32();
    if (lastCol < -1 || lastCol > kMaxGridIndex)
        throwDamaged("неверный номер последнего столбца (" + std::to_string(lastCol) + ")");
    r.need(2 * static_cast<size_t>(lastCol + 1));
    for (int c = 0; c <= lastCol; ++c)
        g.SetColWidth(c, r.u16());
    int32_t lastRow = r.i32();
    if (lastRow < -1 || lastRow > kMaxGridIndex)
        throwDamaged("неверный номер последней строки (" + std::to_string(lastRow) + ")");
    r.need(2 * static_cast<size_t>(lastRow + 1));
    for (int row = 0; row <= lastRow; ++row) {
        uint16_t h = r.u16();
        if (h != 0) g.SetRowHeight(row, h);
    }
    g.SetLastColRow(lastCol, lastRow);
}

namespace {

void loadVersion3(TKelvoGrid& g, ByteReader& r, TKelvoGrid& target) {
    // Any finite version is accepted; only the picture section depends on it.
    double version = r.f64();
    if (!std::isfinite(version)) throwDamaged("неверный номер версии");
    std::string top = r.shortText();
    std::string bottom = r.shortText();
    g.SetTitles(std::move(top), std::move(bottom));
    size_t fontCount = r.count(2, "шрифты");
    std::vector<std::string> fonts;
    fonts.reserve(fontCount);
    for (size_t i = 0; i < fontCount; ++i)
        fonts.push_back(r.shortText());
    g.FontNames().Assign(std::move(fonts));

    // A font index outside the list is kept as it is: the format reads as Arial.
    std::vector<TCellFormat> formats = readFormatVector(r);
    // Every new cell attaches to format 0, so a list without it cannot be used.
    if (formats.empty()) throwDamaged("нет формата ячеек по умолчанию");
    g.Formats().Assign(formats);
    g.ReservedFormats(0) = readFormatVector(r);
    g.ReservedFormats(1) = readFormatVector(r);
    // The value SaveGridStream writes as 1 is skipped.
    r.i32();

    ReadSizes(r, g);
    size_t cells = r.count(kMinCellRecordSize, "ячейки");
    {
        ProgressReporter progress(target, ProgressLoadingName(), static_cast<int>(cells));
        size_t placeholders = 0;
        // Writers put cells row by row, but records in another order are placed by their
        // position all the same; a repeated position is still refused. Records that come late
        // are sorted and placed at the end: placing each where it belongs at once would walk
        // the row for every one of them.
        std::vector<TCellRecord> late;
        int prevRow = -1, prevCol = -1;
        for (size_t i = 0; i < cells; ++i) {
            TCellRecord rec = ReadCellRecord(r);
            // A record at or before the previous in-order position waits in late. After (5,2),
            // both (4,9) and (5,2) go there, while (5,3) is placed at once.
            if (rec.Row < prevRow || (rec.Row == prevRow && rec.Col <= prevCol)) {
                late.push_back(std::move(rec));
            } else {
                prevRow = rec.Row;
                prevCol = rec.Col;
                PlaceLoadedCell(g, rec, placeholders);
            }
            progress.step(static_cast<int>(i) + 1);
        }
        // Placing the late records in row and column order keeps each row's scans in
        // PlaceLoadedCell short; a repeated position still meets the stored cell and is refused.
        std::stable_sort(late.begin(), late.end(), [](const TCellRecord& a, const TCellRecord& b) {
            return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
        });
        for (const TCellRecord& rec : late)
            PlaceLoadedCell(g, rec, placeholders);
    }
    // Unlike the 1.7 import, these four tables are read without checking for the end of the data.
    ReadPageSettings(r, g);
    ReadHeaderGroups(r, g);
    ReadFixedCols(r, g);
    ReadPageBreaks(r, g);

    if (version >= 3.0) {
        // 20 bytes per object before its picture: 1+4+4+2+4+4+1.
        size_t objects = r.count(20, "объекты");
        for (size_t i = 0; i < objects; ++i) {
            uint8_t kind = r.u8();
            if (kind != 1) throwDamaged("неизвестный вид объекта (" + std::to_string(kind) + ")");
            TGridObjImg o;
            o.Left = r.i32();
            o.Top = r.i32();
            o.Reserved = r.i16();
            o.Height = r.i32();
            o.Width = r.i32();
            o.PictureKind = r.u8();
            // pictureLength has checked that len bytes remain and left the reader at the picture's
            // start.
            o.Picture = std::string(r.bytes(pictureLength(r, o.PictureKind)));
            g.Objects().push_back(std::move(o));
        }
    }
}

}  // namespace

// The target grid changes only after the whole load has succeeded; a throw at any step leaves it
// as it was, apart from progress notices.
void LoadGridStream(TKelvoGrid& grid, std::string_view bytes) {
    TKelvoGrid fresh;
    ByteReader r(bytes);
    bool current = false;
    if (r.remaining() >= 2 + kGridMagic.size()) {
        ByteReader probe(bytes);
        // The current magic is a short text: a 16-bit length followed by its bytes.
        current = probe.u16() == kGridMagic.size() && probe.bytes(kGridMagic.size()) == kGridMagic;
    }
    if (current) {
        r.seek(2 + kGridMagic.size());
        loadVersion3(fresh, r, grid);
    } else if (LooksLikeGrid17(bytes)) {
        ImportGrid17(fresh, bytes, grid);
    } else {
        throw FileFormatError(kUnknownFormatMessage);
    }
    // The invariants are checked on the fresh grid, before anything reaches the target.
    std::string problem = fresh.CheckInvariants();
    if (!problem.empty()) throwDamaged("нарушена структура листа (" + problem + ")");
    // After the swap, fresh holds the old content and is destroyed on return.
    grid.SwapContent(fresh);
    grid.Changed();
}

void SaveGridFile(TKelvoGrid& grid, const std::filesystem::path& path) {
    // The whole stream is built in memory first and then handed to WriteFileAtomic.
    WriteFileAtomic(path, SaveGridStream(grid));
}

void LoadGridFile(TKelvoGrid& grid, const std::filesystem::path& path) {
    // ReadWholeFile refuses a file larger than kMaxDocumentFileSize before anything is parsed.
    LoadGridStream(grid, ReadWholeFile(path));
}

}  // namespace zentra::report
