/*
 * Tests the grid stream reader and writer against hand-built byte streams and against each other.
 * Cells are set through TKelvoGrid handles, the model is written with SaveGridStream and read back
 * with LoadGridStream, and the result is checked cell by cell or byte by byte. Most tests also
 * save a loaded model again and expect the very same bytes. SaveGridFile and LoadGridFile are
 * checked for a refused save that leaves the old file and nothing else in the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "document/file_io.h"
#include "document/grid_stream.h"
#include "document/kelvo_grid.h"
#include "test_files.h"

using namespace zentra::report;
using namespace zentra::report::testing;

namespace {

// Each axis is written as its last index followed by that index plus one u16 values, all zero
// here; for col 3 that is i32 3 and four zeros. Then come a cell count of 1, the flags byte and
// the cell's own bytes, between what GridHead and GridTail supply.
std::string sheetWithOneCell(int col, int row, int flags, std::string_view cellBytes) {
    Bytes b = GridHead();
    b.i32(col);
    for (int c = 0; c <= col; ++c)
        b.u16(0);
    b.i32(row);
    for (int r = 0; r <= row; ++r)
        b.u16(0);
    b.i32(1).u8(flags).raw(cellBytes);
    return GridTail(b).b;
}

}  // namespace

TEST(GridStream, OneTextCellIsWrittenByteForByte) {
    TKelvoGrid g;
    g.GetCell(3, 5).SetText("x");
    Bytes cell;
    cell.u16(3).u16(5).shortText("x");
    EXPECT_EQ(SaveGridStream(g), sheetWithOneCell(3, 5, 2, cell.b));
}

TEST(GridStream, GroupOnlyCellWritesFlag8AndTheByte) {
    TKelvoGrid g;
    g.GetCell(0, 0).SetGroupIndex(7);
    Bytes cell;
    // The group index is a single byte after the position, so with flags 8 and no text the record
    // is just column, row and 7.
    cell.u16(0).u16(0).u8(7);
    EXPECT_EQ(SaveGridStream(g), sheetWithOneCell(0, 0, 8, cell.b));
}

TEST(GridStream, EmptyCellsAreNotWritten) {
    TKelvoGrid g;
    g.GetCell(2, 2).SetText("x");
    // Text cleared and font size set back to 9 leave nothing to store, yet after the round trip
    // LastCol stays 2: the sheet's extent outlives its cells.
    g.GetCell(2, 2).SetText("");
    g.GetCell(1, 1).SetFontSize(12);
    g.GetCell(1, 1).SetFontSize(9);
    std::string bytes = SaveGridStream(g);
    TKelvoGrid back;
    LoadGridStream(back, bytes);
    EXPECT_EQ(back.CellCount(), 0u);
    EXPECT_EQ(back.LastCol(), 2);
}

// The hand-built stream reads into the model it describes, and writing that model gives the
// same bytes back.
TEST(GridStream, HandBuiltStreamLoadsAndSavesByteStable) {
    std::string bytes = SmallGridStream();
    TKelvoGrid g;
    LoadGridStream(g, bytes);
    EXPECT_EQ(g.CheckInvariants(), "");
    EXPECT_EQ(g.LastCol(), 2);
    EXPECT_EQ(g.LastRow(), 3);
    EXPECT_EQ(g.ColWidth(0), 80);
    EXPECT_EQ(g.RowHeight(3), 1);
    EXPECT_EQ(g.GetCell(0, 0).Text(), "Итого");
    TCellHandle j = g.GetCell(2, 2);  // inside the join
    EXPECT_EQ(j.Col(), 1);
    EXPECT_EQ(j.Text(), "J");
    EXPECT_EQ(j.FillColor(), 1u);
    EXPECT_TRUE(g.StoredCell(1, 2)->IsPlaceholder());  // rebuilt, never stored in the file
    EXPECT_EQ(g.GetCell(0, 3).GroupIndex(), 7);
    ASSERT_EQ(g.HeaderGroups().size(), 1u);
    EXPECT_EQ(g.HeaderGroups()[0].Groups, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(g.HeaderGroups()[0].Cells, (TSelectedCells{{0, 0}}));
    ASSERT_EQ(g.FixedCols().size(), 1u);
    EXPECT_EQ(g.FixedCols()[0].LastRow, 3);
    EXPECT_EQ(g.PageBreaks(), (std::vector<uint16_t>{2}));
    ASSERT_EQ(g.Objects().size(), 1u);
    EXPECT_EQ(g.Objects()[0].Picture, TinyBitmap());
    EXPECT_EQ(g.Objects()[0].Width, 40);
    // Byte equality covers every section of the sample, not only the values checked above.
    EXPECT_EQ(SaveGridStream(g), bytes);
}

TEST(GridStream, FullModelRoundTrip) {
    TKelvoGrid g;
    g.SetTitles("Страница &p", "Итого");
    g.GetCell(0, 0).SetText("A");
    g.GetCell(0, 0).SetFontName("Courier New");
    g.GetCell(0, 0).SetDataFormat("0.00");
    g.GetCell(5, 1).SetText(std::string(65535, 'z'));
    g.GetCell(2, 2).SetFrames(0x20202020);
    // Join(4, 6) makes (2,2) the master up to column 4, row 6; after loading, GetCell(3, 4)
    // resolves to it, so Col() is 2.
    g.GetCell(2, 2).Join(4, 6);
    g.GetCell(7, 9).SetAngle(-45);
    g.SetColWidth(3, 1);
    g.SetRowHeight(12, 44);
    TPageSettings p{9, 1, 75.5, 1, 1.5, 1, 1.5};
    g.SetPageSettings(p);
    g.Objects().push_back({1, 2, -3, 4, 5, kPictureBitmap, TinyBitmap()});
    g.Objects().push_back({6, 7, 8, 9, 10, kPictureNone, ""});
    std::string bytes = SaveGridStream(g);
    TKelvoGrid back;
    LoadGridStream(back, bytes);
    EXPECT_EQ(back.CheckInvariants(), "");
    EXPECT_EQ(back.GetCell(3, 4).Col(), 2);
    // Font names come back upper-cased.
    EXPECT_EQ(back.GetCell(0, 0).FontName(), "COURIER NEW");
    EXPECT_EQ(back.GetCell(0, 0).DataFormat(), "0.00");
    EXPECT_EQ(back.GetCell(5, 1).Text().size(), 65535u);
    EXPECT_EQ(back.GetPageSettings(), p);
    EXPECT_EQ(back.Objects(), g.Objects());
    EXPECT_EQ(back.LastRow(), 13);
    EXPECT_EQ(SaveGridStream(back), bytes);
}

// An object without a picture is the smallest object record (20 bytes); it must read back.
TEST(GridStream, ObjectWithoutPictureRoundTrips) {
    TKelvoGrid g;
    g.Objects().push_back({3, 4, 5, 6, 7, kPictureNone, ""});
    std::string bytes = SaveGridStream(g);
    TKelvoGrid back;
    LoadGridStream(back, bytes);
    EXPECT_EQ(back.Objects(), g.Objects());
}

TEST(GridStream, NoObjectsEndsWithCountZero) {
    TKelvoGrid g;
    std::string bytes = SaveGridStream(g);
    ASSERT_GE(bytes.size(), 4u);
    // With no objects, the stream ends in an object count of 0 as four zero bytes.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
}

TEST(GridStream, SavingRefusesWhatTheFileCannotHold) {
    TKelvoGrid g;
    // 300 does not fit the one-byte group index, and a picture starting with BM that is not a
    // valid bitmap is refused too; both throw FileFormatError rather than write a broken stream.
    g.GetCell(0, 0).SetGroupIndex(300);
    EXPECT_THROW(SaveGridStream(g), FileFormatError);
    TKelvoGrid h;
    h.Objects().push_back({0, 0, 0, 10, 10, kPictureBitmap, "BM-not-a-bitmap"});
    EXPECT_THROW(SaveGridStream(h), FileFormatError);
}

TEST(GridStream, ProgressIsReportedEveryHundredCells) {
    TKelvoGrid g;
    for (int r = 0; r < 250; ++r)
        g.GetCell(0, r).SetText("x");
    std::vector<std::pair<int, int>> seen;  // state, min
    g.OnProgress = [&](std::string_view name, int state, int min, int max, int) {
        EXPECT_EQ(max, 250);
        seen.push_back({state, min});
    };
    std::string bytes = SaveGridStream(g);
    // For 250 cells: state 0 with min 0 at the start, state 1 at 100 and 200 cells, and state 2 at
    // the end. Max is 250 in every call, and loading reports the same sequence.
    std::vector<std::pair<int, int>> expected{{0, 0}, {1, 100}, {1, 200}, {2, 0}};
    EXPECT_EQ(seen, expected);
    seen.clear();
    LoadGridStream(g, bytes);
    EXPECT_EQ(seen, expected);
}

TEST(GridStream, Version17Import) {
    TKelvoGrid g;
    std::vector<std::string> names;
    g.OnProgress = [&](std::string_view n, int, int, int, int) { names.emplace_back(n); };
    LoadGridStream(g, SmallGrid17());
    EXPECT_EQ(g.CheckInvariants(), "");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), ProgressImportName());
    // The 2x2 merged cell answers from any of its cells. Reading (1,1) gives the master at (0,0)
    // with all its formats.
    TCellHandle m = g.GetCell(1, 1);
    EXPECT_EQ(m.Col(), 0);
    EXPECT_EQ(m.Row(), 0);
    EXPECT_EQ(m.LastCol(), 1);
    EXPECT_EQ(m.LastRow(), 1);
    EXPECT_EQ(m.Text(), "Шапка");
    EXPECT_EQ(m.FontName(), "TIMES NEW ROMAN");
    EXPECT_EQ(m.FontSize(), 12);
    EXPECT_EQ(m.FontStyle(), kFontBold);
    EXPECT_EQ(m.VertAlign(), 2);
    EXPECT_EQ(m.HorzAlign(), 1);
    EXPECT_EQ(m.FillColor(), 0xEEEEEEu);
    EXPECT_EQ(m.FontColor(), 0x0000FFu);
    EXPECT_EQ(m.Options(), kOptWordWrap);
    EXPECT_EQ(m.DataFormat(), "0.00");
    EXPECT_EQ(m.GroupIndex(), 3);
    TCellHandle plain = g.GetCell(0, 2);
    EXPECT_EQ(plain.Text(), "строка");
    EXPECT_EQ(plain.FontName(), "ARIAL");
    EXPECT_EQ(g.CellCount(), 3u);  // master, its placeholder, the plain cell
    EXPECT_EQ(g.ColWidth(0), 90);
    EXPECT_EQ(g.RowHeight(2), 30);
    EXPECT_EQ(g.PageBreaks(), (std::vector<uint16_t>{2}));
    EXPECT_EQ(g.TopTitle(), "Верх");
    EXPECT_EQ(g.BottomTitle(), "Низ");
    // Saved again, it is a current stream that reads back to the same cells.
    TKelvoGrid again;
    LoadGridStream(again, SaveGridStream(g));
    EXPECT_EQ(again.GetCell(1, 1).Text(), "Шапка");
    EXPECT_EQ(SaveGridStream(again), SaveGridStream(g));
}

TEST(GridStream, Version17OptionalSectionsMayBeMissing) {
    std::string full = SmallGrid17();
    // Cut just before the page settings: the file still loads with defaults.
    size_t settingsAt = full.size() - (48 + 4 + 4 + 6 + 4 + 8 + 4 + 6);
    TKelvoGrid g;
    LoadGridStream(g, full.substr(0, settingsAt));
    EXPECT_EQ(g.GetPageSettings(), TPageSettings{});
    EXPECT_EQ(g.GetCell(0, 0).Text(), "Шапка");
}

// What the readers accept beyond what the writer produces: a font index outside the font list
// (the format reads as Arial and is kept as it is) and cell records out of row and column
// order (each placed by its position).
TEST(GridStream, LenientInputIsReadAsDocumented) {
    // Each case is a raw stream, the cells expected in it as column, row and text, and the font
    // name expected at (0, 0).
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::tuple<int, int, const char*>> cells;  // col, row, text
        const char* font;                                      // font name of cell (0, 0)
    };
    std::vector<Case> cases;
    {
        Bytes b;
        b.shortText("KelvoGRID").f64(3).shortText("").shortText("").i32(1).shortText("TAHOMA");
        // Two formats with one font listed: format 1 points at font 7, past the list. The cell
        // record below, flags 1 | 2, carries an i32 1 ahead of its position and is expected to
        // read as ARIAL.
        b.i32(2).format(0xFFFFFF, 9, 0).format(0xFFFFFF, 12, 7);  // format 1: font 7 of 1
        b.i32(1).format().i32(1).format().i32(1);
        b.i32(0).u16(0).i32(0).u16(0);
        b.i32(1).u8(1 | 2).i32(1).u16(0).u16(0).shortText("a");
        cases.push_back({"3.0 font index past the list", GridTail(b).b, {{0, 0, "a"}}, "ARIAL"});
    }
    {
        Bytes b = GridHead();
        // Last column 3 with four zero widths, last row 2 with three, then four cell records out
        // of order.
        b.i32(3).u16(0).u16(0).u16(0).u16(0).i32(2).u16(0).u16(0).u16(0);
        b.i32(4);
        b.u8(2).u16(3).u16(2).shortText("last");
        b.u8(2).u16(1).u16(2).shortText("row 2 left");
        // Flag 4 adds two u16 after the text, the join's last column and row, so this cell spans
        // (0,0) to (1,1), and its text is expected at (1,1).
        b.u8(4 | 2).u16(0).u16(0).shortText("join").u16(1).u16(1);  // 2x2 join at the top
        b.u8(2).u16(2).u16(0).shortText("beside");
        cases.push_back({"3.0 cells out of order",
                         GridTail(b).b,
                         {{3, 2, "last"}, {1, 2, "row 2 left"}, {1, 1, "join"}, {2, 0, "beside"}},
                         "ARIAL"});
    }
    {
        Bytes b;
        b.longText("FG1.7#RMX#Kelvo").i32(-1).i32(-1).i32(1).longText("Tahoma").i32(1);
        b.u16(0).u16(0).u8(9).u8(0).i32(0).u8(0).u8(0).u8(0).u8(4);  // font 4 of 1
        b.i32(0).i32(0).i32(0).u8(0).u8(0).u8(0).u16(1).u16(0).u8(0).raw("v");
        cases.push_back({"1.7 font index past the list", b.b, {{0, 0, "v"}}, "ARIAL"});
    }
    {
        // A full row from both ends towards the middle: each record lands far from the last.
        Bytes b = GridHead();
        b.i32(-1).i32(0).u16(0);
        b.i32(65536);
        // Last column -1 writes no widths. The 32768 pairs give the 65536 records counted above,
        // in the order 0, 65535, 1, 65534 and so on, meeting at 32767 and 32768.
        for (int i = 0; i < 32768; ++i) {
            b.u8(2).u16(i).u16(0).shortText("l");
            b.u8(2).u16(65535 - i).u16(0).shortText("r");
        }
        cases.push_back({"3.0 a full row from both ends",
                         GridTail(b).b,
                         {{0, 0, "l"}, {32767, 0, "l"}, {32768, 0, "r"}, {65535, 0, "r"}},
                         "ARIAL"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TKelvoGrid g;
        ASSERT_NO_THROW(LoadGridStream(g, c.bytes));
        EXPECT_EQ(g.CheckInvariants(), "");
        for (const auto& [col, row, text] : c.cells)
            EXPECT_EQ(g.GetCell(col, row).Text(), text) << col << "," << row;
        EXPECT_EQ(g.GetCell(0, 0).FontName(), c.font);
        // What was read is written back in the writer's order and reads the same again.
        TKelvoGrid again;
        // Loading and saving again must match the first save, whatever order the input had.
        LoadGridStream(again, SaveGridStream(g));
        EXPECT_EQ(SaveGridStream(again), SaveGridStream(g));
    }
}

// The second save throws on group 999, which fits no byte. The file keeps the first save's bytes,
// and the folder still holds only a.sf, so no temporary file is left.
TEST(GridFile, SaveGoesThroughATemporaryFile) {
    auto dir =
        std::filesystem::temp_directory_path() / ("kelvo-grid-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / "a.sf";
    TKelvoGrid g;
    g.GetCell(1, 1).SetText("first");
    SaveGridFile(g, path);
    std::string first = ReadWholeFile(path);
    g.GetCell(1, 1).SetGroupIndex(999);  // cannot be stored
    EXPECT_THROW(SaveGridFile(g, path), FileFormatError);
    EXPECT_EQ(ReadWholeFile(path), first);
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir))
        (void)e, ++files;
    EXPECT_EQ(files, 1u);
    TKelvoGrid back;
    LoadGridFile(back, path);
    EXPECT_EQ(back.GetCell(1, 1).Text(), "first");
    std::filesystem::remove_all(dir);
}
