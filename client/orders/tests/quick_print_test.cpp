// The client's lists and trees printed through the real report server: a products query of the
// demo catalogue (SqlDataSet) and a group tree in a Qt item model, handed over as handles and
// written headless to print grid files that are read back.
#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "db/database.h"
#include "document/grid_stream.h"
#include "document/kelvo_grid.h"
#include "quick_print.h"
#include "quick_tree.h"
#include "sql_dataset.h"
#include "support/test_support.h"
#include "text/cp1251.h"
#include "text/format_settings.h"

namespace fs = std::filesystem;
namespace zo = zentra::orders;
namespace zr = zentra::report;

namespace {

std::string CellText(zr::TKelvoGrid& g, int c, int r) {
    return zentra::text::cp1251ToUtf8(g.GetCell(c, r).Text());
}

class QuickPrintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("KVAUTO_REGISTRY", (dir.path() / "reg").c_str(), 1);
        KvErrorInfo err{};
        ASSERT_EQ(kv_register_server(KELVO_REPORT_OCX, 0, &err), KV_S_OK);
        report = kvauto::Object::create("KelvoReport.GenerateReport");
    }
    void TearDown() override { unsetenv("KVAUTO_REGISTRY"); }
    zentra::testing::TempDir dir;
    kvauto::Object report;
};

}  // namespace

// Products of the demo catalogue: every row printed, the position kept, the price summed.
TEST_F(QuickPrintTest, ProductListOfTheCatalogue) {
    zentra::db::Database db;
    db.open({zentra::testing::copyTemplateDatabase("demo", dir, "Zentra.fdb")});
    zentra::data::SqlDataSet ds(db);
    ds.setSelectSql("SELECT FNUMBER, FNAME, FPRICE FROM TPRODUCTS WHERE FID <= 40 ORDER BY FID");
    ds.open();
    ds.field(0).label = "Код";
    ds.moveTo(5);
    const auto mark = ds.bookmark();
    double total = 0;
    const int rows = ds.recordCount();
    for (int r = 0; r < rows; ++r)
        total += ds.valueAt(r, 2).toDouble();
    ds.moveTo(5);

    zo::QuickPrintRequest req;
    req.title = "Отчет: \"Товары/цены\"";
    req.resultFile = dir.file("p.sf");
    auto cols = zo::visibleColumns(ds);
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].title, "Код");
    zo::quickPrintDataSet(report, ds, cols, req);
    EXPECT_EQ(report.get("Rpt_LastError").toText(), "");
    EXPECT_EQ(report.get("Rpt_DefaultFileName").toText(), "Товары_цены");
    EXPECT_EQ(ds.bookmark(), mark) << "the window's row is kept";
    EXPECT_FALSE(ds.controlsDisabled());

    zr::TKelvoGrid g;
    zr::LoadGridFile(g, req.resultFile);
    EXPECT_EQ(CellText(g, 0, 2), "Код");
    EXPECT_EQ(CellText(g, 1, 3), ds.displayTextAt(0, 1));
    EXPECT_EQ(CellText(g, 2, 3 + rows - 1), ds.displayTextAt(rows - 1, 2));
    EXPECT_EQ(CellText(g, 0, 3 + rows), "Итоги: ");
    EXPECT_EQ(CellText(g, 2, 3 + rows),
              zentra::text::FormatSettings::russian().formatFixed(total, 2));
    EXPECT_EQ(g.GetCell(2, 3).DataFormat(), zentra::text::utf8ToCp1251("# ##0.00"));

    // A closed data set is a build error in the box; the member still succeeds.
    ds.close();
    zo::quickPrintDataSet(report, ds, cols, req);
    EXPECT_NE(report.get("Rpt_LastError").toText().find("closed"), std::string::npos);
}

// The demo catalogue's group tree in an item model prints with indented levels.
TEST_F(QuickPrintTest, GroupTreeOfTheCatalogue) {
    zentra::db::Database db;
    db.open({zentra::testing::copyTemplateDatabase("demo", dir, "Zentra.fdb")});
    zentra::data::SqlDataSet ds(db);
    ds.setSelectSql("SELECT FID, FNAME, FPARENT FROM TDIRECTORIES ORDER BY FPARENT, FORDER, FID");
    ds.open();
    // The model as the group tree builds it: children under their parents, in stored order.
    std::map<int64_t, std::vector<std::pair<int64_t, QString>>> children;
    int count = 0;
    for (ds.first(); !ds.eof(); ds.next(), ++count)
        children[static_cast<int64_t>(ds.value(2).toDouble())].emplace_back(
            static_cast<int64_t>(ds.value(0).toDouble()),
            QString::fromStdString(ds.displayText(1)));
    QStandardItemModel model;
    std::vector<std::pair<int64_t, QStandardItem*>> work{{0, model.invisibleRootItem()}};
    while (!work.empty()) {
        auto [id, item] = work.back();
        work.pop_back();
        for (const auto& [child, name] : children[id]) {
            QList<QStandardItem*> row{new QStandardItem(name),
                                      new QStandardItem(QString::number(child))};
            item->appendRow(row);
            work.emplace_back(child, row[0]);
        }
    }
    ASSERT_GT(count, 10);
    zo::QuickPrintRequest req;
    req.title = "Группы";
    req.resultFile = dir.file("t.sf");
    zo::quickPrintTree(report, model, "Группа",
                       {{"Название", "fname", 0, 0}, {"Код", "FID", 1, 3, 50, 1}}, req);
    EXPECT_EQ(report.get("Rpt_LastError").toText(), "");
    zr::TKelvoGrid g;
    zr::LoadGridFile(g, req.resultFile);
    EXPECT_EQ(CellText(g, 0, 2), "Группа");
    EXPECT_EQ(CellText(g, 1, 2), "Код");
    // Rows follow the tree depth-first: each top group, then its subgroups indented.
    int row = 3;
    int nested = 0;
    for (int t = 0; t < model.rowCount(); ++t) {
        const QStandardItem* top = model.item(t);
        EXPECT_EQ(CellText(g, 0, row), " " + top->text().toStdString()) << row;
        if (top->hasChildren()) {
            ++nested;
            EXPECT_EQ(CellText(g, 0, row + 1), "       " + top->child(0)->text().toStdString())
                << "level 2 is indented by six blanks";
            EXPECT_EQ(CellText(g, 1, row + 1), top->child(0, 1)->text().toStdString());
        }
        std::vector<const QStandardItem*> stack{top};
        while (!stack.empty()) {  // the rows this group takes
            const QStandardItem* it = stack.back();
            stack.pop_back();
            ++row;
            for (int c = 0; c < it->rowCount(); ++c)
                stack.push_back(it->child(c));
        }
    }
    EXPECT_GT(nested, 0);
    EXPECT_EQ(g.LastRow(), row - 1) << "every group of the model, once";
}
