// Printing a data set through the report server: the calls and their formats as a recording
// server sees them, QRFree after every outcome, the error text; the in-process cell report read
// back from its ".sf" file; the sort window's renumbering.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "cell_report_server.h"
#include "document/grid_stream.h"
#include "document/kelvo_grid.h"
#include "pick_list.h"
#include "report_server.h"
#include "sort_filter.h"
#include "support/test_support.h"
#include "text/cp1251.h"

using namespace zentra;
using namespace zentra::grid;

namespace {

class RecordingUi : public ServiceUi {
  public:
    // Errors are recorded instead of being shown.
    void ShowError(const std::string& t) override { errors.push_back(t); }
    std::vector<std::string> errors;
};

struct Call {
    // One recorded server call. col and row also hold the other integer argument: the font size
    // for QRCreate and the mode for QRShowModal.
    std::string name;
    int col = 0, row = 0;
    std::string text, format;
};

class RecordingServer : public ReportServer {
  public:
    void QRCreate(const std::string& title, const std::string& key, const std::string& font,
                  int size) override {
        calls.push_back({"QRCreate", size, 0, title + "|" + key + "|" + font, ""});
    }
    void QRSetCellData(int col, int& row, std::string& text, const std::string& format) override {
        // The throw happens before recording, so the refused cell never appears in calls.
        if (failOnRow == row) throw std::runtime_error("server refused the cell");
        calls.push_back({"QRSetCellData", col, row, text, format});
    }
    void QRShowModal(int mode) override { calls.push_back({"QRShowModal", mode, 0, "", ""}); }
    void QRFree() override { calls.push_back({"QRFree", 0, 0, "", ""}); }
    std::vector<Call> calls;
    int failOnRow = -1;
};

std::unique_ptr<data::MemoryDataSet> products() {
    std::vector<data::FieldDef> defs = {{"FNAME", "Наименование", data::FieldKind::Text, 60},
                                        {"FSTATE", "Состояние", data::FieldKind::Integer},
                                        {"FPRICE", "Цена", data::FieldKind::Float, 0, 2},
                                        {"FWEIGHT", "Вес", data::FieldKind::Float}};
    auto ds = std::make_unique<data::MemoryDataSet>(std::move(defs));
    // The first name has surrounding spaces and the second row has a null price; both cases are
    // checked in the printed cells.
    ds->setInitialRows({{"  Болт, М6  ", 1, 1234.5, 0.25}, {"Гайка", 0, data::Value(), 2.0}});
    ds->open();
    return ds;
}

class PrintDataTest : public ::testing::Test {
  protected:
    PrintDataTest() : ds(products()) {
        states = {{"1", "В продаже", "В продаже"}, {"0", "Нет", "Нет"}};
        // Each column gives its caption lines, width and data set field index, then optionally a
        // pick list and an alignment.
        PrintColumn name{{"Наименование", "товара"}, 200, 0};
        PrintColumn state{{"Состояние"}, 90, 1, &states};
        PrintColumn price{{"Цена"}, 80, 2, nullptr, PrintColumn::Align::Right};
        PrintColumn weight{{"Вес"}, 60, 3, nullptr, PrintColumn::Align::Center};
        columns = {name, state, price, weight};
    }
    std::unique_ptr<data::MemoryDataSet> ds;
    PickList states;
    std::vector<PrintColumn> columns;
    RecordingServer server;
    RecordingUi ui;
};

TEST_F(PrintDataTest, CallsAndFormatsOfTitleCaptionsAndRows) {
    // The current record is moved off the first one, so restoring the position can be checked
    // afterwards.
    ds->moveTo(1);
    ASSERT_TRUE(PrintData(server, *ds, columns, "Товары", "/opt/zentra\\dbgProducts", ui));
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(ds->recNo(), 1) << "the position is restored";
    const auto& c = server.calls;
    // Sixteen calls: QRCreate, the title, four captions, eight cells (two records by four
    // columns), QRShowModal and QRFree.
    ASSERT_EQ(c.size(), 1u + 1 + 4 + 8 + 2);
    EXPECT_EQ(c[0].name, "QRCreate");
    EXPECT_EQ(c[0].text, "Товары|/opt/zentra\\dbgProducts|Arial");
    EXPECT_EQ(c[0].col, 10);
    // The title goes in row 0, captions in row 2, and records start at row 3.
    EXPECT_EQ(c[1].row, 0);
    EXPECT_EQ(c[1].text, "Товары");
    EXPECT_EQ(c[1].format, "Align=Left,VAlign=Center,Font.Size=12,Font.Style.Bold=True");
    EXPECT_EQ(c[2].row, 2);
    EXPECT_EQ(c[2].text, "Наименование, товара");
    EXPECT_EQ(c[2].format,
              "Align=Center,VAlign=Center,CellFrames=SolidX2,Width=200,WordWrap=True,"
              "Font.Size=10,Font.Style.Bold=True");
    struct Expect {
        size_t at;
        int col, row;
        const char* text;
        const char* format;
    };
    // Indexes 6–9 are the first record and 10–13 the second. The name is trimmed, stored 1 shows
    // as В продаже, 1234.5 prints as 1234,50 with a text format, and the null price prints as an
    // empty string.
    const Expect rows[] = {
        {6, 0, 3, "Болт, М6",
         "Align=Left,VAlign=Center,CellFrames=Solid,WordWrap=True,Font.Size=10"},
        {7, 1, 3, "В продаже",
         "Align=Left,VAlign=Center,CellFrames=Solid,WordWrap=True,Font.Size=10"},
        {8, 2, 3, "1234,50",
         "Align=Right,VAlign=Center,CellFrames=Solid,WordWrap=True,Font.Size=10,"
         "\"TextFormat=# ##0.00\""},
        {9, 3, 3, "0,25", "Align=Center,VAlign=Center,CellFrames=Solid,WordWrap=True,Font.Size=10"},
        {11, 1, 4, "Нет", nullptr},
        {12, 2, 4, "", nullptr},
    };
    for (const Expect& e : rows) {
        SCOPED_TRACE(e.at);
        EXPECT_EQ(c[e.at].col, e.col);
        EXPECT_EQ(c[e.at].row, e.row);
        EXPECT_EQ(c[e.at].text, e.text);
        if (e.format) {
            EXPECT_EQ(c[e.at].format, e.format);
        }
    }
    EXPECT_EQ(c[14].name, "QRShowModal");
    EXPECT_EQ(c[14].col, 0);
    EXPECT_EQ(c[15].name, "QRFree");
}

TEST_F(PrintDataTest, AFailingCallIsReportedAndTheReportStillFreed) {
    // Row 4 is the second record, so the failure comes after the title, the captions and the first
    // record's cells.
    server.failOnRow = 4;
    EXPECT_FALSE(PrintData(server, *ds, columns, "Товары", "k", ui));
    ASSERT_EQ(ui.errors.size(), 1u);
    // The message is the exception text, CR LF, then a fixed line naming ExecutePrint.
    EXPECT_EQ(ui.errors[0], "server refused the cell\r\nОшибка в методе ExecutePrint.");
    ASSERT_FALSE(server.calls.empty());
    // QRFree is still the last call, and QRShowModal is never reached after the failure.
    EXPECT_EQ(server.calls.back().name, "QRFree");
    for (const Call& call : server.calls)
        EXPECT_NE(call.name, "QRShowModal");
}

TEST_F(PrintDataTest, TheCellReportOfThisProcessIsSavedAsAPrintGrid) {
    zentra::testing::TempDir dir;
    const auto sf = dir.path() / "grid.sf";
    // This server writes the report to the given .sf file, which is then loaded back as a grid.
    LocalCellReportServer local(sf);
    ASSERT_TRUE(PrintData(local, *ds, columns, "Товары", "k", ui)) << ui.errors.front();
    report::TKelvoGrid g;
    report::LoadGridFile(g, sf);
    EXPECT_EQ(text::cp1251ToUtf8(g.GetCell(0, 0).Text()), "Товары");
    EXPECT_EQ(g.GetCell(0, 0).FontSize(), 12);
    EXPECT_EQ(text::cp1251ToUtf8(g.GetCell(0, 2).Text()), "Наименование, товара");
    EXPECT_EQ(g.ColWidth(0), 200);
    EXPECT_EQ(g.GetCell(0, 2).Frames(), 0x02020202u);
    EXPECT_EQ(text::cp1251ToUtf8(g.GetCell(2, 3).Text()), "1234,50");
    EXPECT_EQ(g.GetCell(2, 3).DataFormat(), "# ##0.00");
    EXPECT_EQ(g.GetCell(2, 3).HorzAlign(), 1);
    EXPECT_EQ(text::cp1251ToUtf8(g.GetCell(1, 4).Text()), "Нет");
}

TEST(ReportServerFactory, AMissingLibraryIsSaidAndNothingIsMade) {
    zentra::testing::TempDir dir;
    std::vector<std::string> boxes;
    AutomationReportFactory f(dir.path(), [&](const std::string& caption, const std::string& t) {
        boxes.push_back(caption + "|" + t);
    });
    // With no KelvoReport.ocx under the folder, create returns null and shows one box with the
    // caption and the expected path.
    EXPECT_EQ(f.create(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Ошибка|Не найдена библиотека \"KelvoReport.ocx\"\rпо пути: \"" +
                            (dir.path() / "KelvoReport" / "KelvoReport.ocx").string() + "\".");
}

// The report generator's own library, found in the program folder and registered on first use:
// the print item shows, and printing reaches the automation object. Headless, its QRShowModal
// has no window to show, so the print ends in the error message and the report is freed.
TEST(ReportServerFactory, TheAutomationObjectIsRegisteredOnceAndDrivenByName) {
    zentra::testing::TempDir dir;
    // Registration goes into a file under the temporary directory rather than into a shared
    // registry.
    setenv("KVAUTO_REGISTRY", (dir.path() / "reg").c_str(), 1);
    std::filesystem::create_directories(dir.path() / "KelvoReport");
    std::filesystem::copy_file(KELVO_REPORT_OCX, dir.path() / "KelvoReport" / "KelvoReport.ocx");
    std::vector<std::string> boxes;
    AutomationReportFactory f(dir.path(), [&](const std::string& caption, const std::string& t) {
        boxes.push_back(caption + "|" + t);
    });
    EXPECT_TRUE(f.available());
    // available() already registers the library, leaving the registry file behind.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "reg"));
    auto server = f.create();
    ASSERT_NE(server, nullptr);
    auto ds = products();
    RecordingUi ui;
    // With no display, the show step throws, so PrintData returns false and reports that error.
    EXPECT_FALSE(PrintData(*server, *ds, {{{"Наименование"}, 200, 0}}, "Товары", "k", ui));
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_NE(ui.errors[0].find("QRShowModal"), std::string::npos) << ui.errors[0];
    EXPECT_NE(ui.errors[0].find("\r\nОшибка в методе ExecutePrint."), std::string::npos);
    // The factory shows no message box when the library is present.
    EXPECT_TRUE(boxes.empty());
    // The server is released before the registry variable is removed.
    server.reset();
    unsetenv("KVAUTO_REGISTRY");
}

TEST(SortWindowToggle, PositionsStayOneToNWithoutGaps) {
    struct Case {
        std::vector<int> before;
        size_t toggle;
        std::vector<int> after;
    };
    // Each case lists the orders before the toggle, the row toggled and the expected orders after.
    // A removed position closes the gap, and an added one takes the next free number.
    const Case cases[] = {
        {{1, 2, 3}, 1, {1, -1, 2}},                                   // taking 2 out moves 3 up
        {{1, 2, 3}, 0, {-1, 1, 2}},     {{1, -1, 2}, 1, {1, 3, 2}},   // joins last
        {{-1, -1, -1}, 2, {-1, -1, 1}}, {{0, 1, -1}, 0, {2, 1, -1}},  // 0 counts as unsorted
        {{2, 1}, 1, {1, -1}},
    };
    for (const Case& c : cases) {
        std::vector<int> v = c.before;
        ToggleSortPosition(v, c.toggle);
        EXPECT_EQ(v, c.after);
    }
}

}  // namespace
