// A real form with a DBGridEx over an in-memory data set, a splitter, a page control and a
// tree is saved and loaded into a fresh copy of itself, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbgrid_ex.h"
#include "form_setup.h"
#include "fs_engine.h"
#include "support/test_support.h"
#include "ufs_file.h"

namespace zentra::formsetup {
namespace {

namespace fs = std::filesystem;
using grid::DBGridEx;

// The main window's parts that the store keeps, named as the client names them.
struct Form {
    QWidget window;
    QSplitter* splitter;
    QTreeView* tree;
    QTabWidget* pages;
    DBGridEx* grid;
    // Declared after the widget pointers but initialised before the constructor body runs, so the
    // data set and model exist when the grid and tree are wired to them.
    data::MemoryDataSet set{{{"FNUMBER", "", data::FieldKind::Integer},
                             {"FNAME", "", data::FieldKind::Text, 40},
                             {"FPRICE", "", data::FieldKind::Float}}};
    QStandardItemModel model{3, 2};

    // The default name "fMain" with class QWidget gives the default section "fMainQWidget" that
    // the bounds tests write directly.
    explicit Form(const QString& name = QStringLiteral("fMain")) {
        window.setObjectName(name);
        window.resize(700, 500);
        auto* layout = new QVBoxLayout(&window);
        splitter = new QSplitter(Qt::Horizontal, &window);
        splitter->setObjectName(QStringLiteral("Splitter1"));
        // The tree and pages start without a parent. addWidget on the splitter later reparents
        // them into the window.
        tree = new QTreeView;
        tree->setObjectName(QStringLiteral("vstDirectory"));
        tree->setModel(&model);
        pages = new QTabWidget;
        pages->setObjectName(QStringLiteral("pcMain"));
        auto* products = new QWidget;
        products->setObjectName(QStringLiteral("tsProducts"));
        auto* orders = new QWidget;
        orders->setObjectName(QStringLiteral("tsOrders"));
        auto* pl = new QVBoxLayout(products);
        grid = new DBGridEx;
        grid->setObjectName(QStringLiteral("dbgProducts"));
        pl->addWidget(grid);
        pages->addTab(products, QStringLiteral("Товары"));
        pages->addTab(orders, QStringLiteral("Заказы"));
        splitter->addWidget(tree);
        splitter->addWidget(pages);
        layout->addWidget(splitter);
        set.setInitialRows({{1, std::string("Дрель"), 10.5}, {2, std::string("Пила"), 20.0}});
        set.open();
        grid->addColumn(QStringLiteral("FNUMBER")).setCaption({QStringLiteral("Код")});
        grid->addColumn(QStringLiteral("FNAME")).setCaption({QStringLiteral("Наименование")});
        grid->addColumn(QStringLiteral("FPRICE")).setCaption({QStringLiteral("Цена")});
        grid->setDataSet(&set);
    }

    // Field names in the grid's current column order, used to check that a column move was
    // restored.
    QStringList fields() {
        QStringList out;
        for (int i = 0; i < grid->columnCount(); ++i)
            out << grid->column(i).fieldName;
        return out;
    }
};

// "DBGPRODUCTS" differs in case from the grid's name "dbgProducts", which exercises the
// case-insensitive lookup. "nothingOfThatName" matches no widget and must be ignored on both save
// and load.
const QStringList kObjects = {QStringLiteral("Splitter1"), QStringLiteral("pcMain"),
                              QStringLiteral("DBGPRODUCTS"), QStringLiteral("vstDirectory"),
                              QStringLiteral("nothingOfThatName")};

// Each test gets its own temporary folder, used as the program folder. Every store made by setup()
// shares that folder and the user SYSDBA, so they all use the same SYSDBA.ufs.
struct FormSetupTest : ::testing::Test {
    zentra::testing::TempDir dir;
    QString folder = QString::fromStdString(dir.path().string());
    std::unique_ptr<TNxFormSetup> setup() {
        auto s = std::make_unique<TNxFormSetup>(folder, QStringLiteral("SYSDBA"));
        s->objects = kObjects;
        return s;
    }
};

TEST_F(FormSetupTest, LayoutComesBackInAFreshForm) {
    int treeWidth = 0;
    {
        Form f;
        f.window.show();
        QApplication::processEvents();
        // After the move the order is FPRICE, FNUMBER, FNAME. The indices below therefore refer to
        // display positions: 0 is FPRICE, 1 is FNUMBER and 2 is FNAME.
        f.grid->moveColumn(2, 0);             // FPRICE first
        f.grid->column(2).setVisible(false);  // FNAME hidden
        f.grid->column(0).setWidth(133);
        f.grid->column(0).setCaption({QStringLiteral("Цена,"), QStringLiteral("руб.")});
        f.grid->column(1).sortOrder = 1;
        f.grid->column(1).sortTopToBottom = false;
        f.grid->setRowHeight(27);
        f.splitter->setSizes({150, 550});
        f.pages->setCurrentIndex(1);
        f.tree->header()->resizeSection(0, 190);
        QApplication::processEvents();
        // The splitter's actual size after layout is recorded, because setSizes may be adjusted.
        // The loaded form is compared against this size rather than against 150.
        treeWidth = f.splitter->sizes().at(0);
        auto s = setup();
        ASSERT_TRUE(s->save(f.window, QStringLiteral("MainClient")));
    }
    EXPECT_TRUE(fs::exists(dir.path() / "SYSDBA.ufs"));

    Form g;
    auto s = setup();
    // Loading happens before the form is shown, the order the header asks for, and the values must
    // still hold after the first layout.
    ASSERT_TRUE(s->load(g.window, QStringLiteral("MainClient")));
    g.window.show();
    QApplication::processEvents();
    EXPECT_EQ(g.fields(), (QStringList{"FPRICE", "FNUMBER", "FNAME"}));
    EXPECT_FALSE(g.grid->column(2).visible());
    EXPECT_TRUE(g.grid->column(0).visible());
    EXPECT_EQ(g.grid->column(0).width(), 133);
    EXPECT_EQ(g.grid->column(0).title.caption, (QStringList{"Цена,", "руб."}));
    EXPECT_EQ(g.grid->column(1).sortOrder, 1);
    EXPECT_FALSE(g.grid->column(1).sortTopToBottom);
    EXPECT_EQ(g.grid->rowHeight(), 27);
    EXPECT_EQ(g.pages->currentIndex(), 1);
    EXPECT_EQ(g.tree->header()->sectionSize(0), 190);
    EXPECT_EQ(g.splitter->sizes().at(0), treeWidth);
    // Field bindings are never taken from the file: the columns still show their fields.
    EXPECT_EQ(g.grid->column(1).field(), 0);
}

// No section is given, so save and load both use the default section built from "fMain" and its
// class.
TEST_F(FormSetupTest, MaximisedFormComesBackMaximisedWithItsNormalBounds) {
    {
        Form f;
        f.window.resize(640, 400);
        f.window.move(30, 40);
        f.window.showMaximized();
        QApplication::processEvents();
        ASSERT_TRUE(f.window.windowState() & Qt::WindowMaximized);
        auto s = setup();
        ASSERT_TRUE(s->save(f.window));
    }
    Form g;
    // This size differs from the stored normal bounds, so the check below shows that a maximised
    // load leaves the form's own size alone.
    g.window.resize(500, 300);
    auto s = setup();
    ASSERT_TRUE(s->load(g.window));
    EXPECT_TRUE(g.window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(g.window.size(), QSize(500, 300));  // design-time bounds kept
    g.window.show();
    QApplication::processEvents();
    EXPECT_TRUE(g.window.isMaximized());
}

TEST_F(FormSetupTest, BoundsAreRestoredAndClampedToTheScreen) {
    // Expected rectangles are derived from the primary screen's available area, so the cases hold
    // on any offscreen screen size.
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        FormBounds stored;
        QRect expected;
    } cases[] = {
        {{50, 60, 400, 300, 0}, QRect(50, 60, 400, 300)},
        {{-5000, -5000, 400, 300, 0}, QRect(avail.left(), avail.top(), 400, 300)},
        {{avail.right() + 500, 10, 400, 300, 0}, QRect(avail.right() + 1 - 400, 10, 400, 300)},
        {{0, 0, 100000, 100000, 0},
         QRect(avail.left(), avail.top(), avail.width(), avail.height())},
        {{50, 60, 400, 300, 1}, QRect(50, 60, 400, 300)},  // minimised comes back normal
        {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0}, avail},
        {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0}, QRect()},  // no size: left as it is
    };
    for (const auto& c : cases) {
        SectionData d;
        d.bounds = c.stored;
        // The engine writes the stored bounds directly under the default section, bypassing a form
        // save. Each iteration replaces the previous case's section.
        TFSEngine(settingsLocation(dir.path(), "SYSDBA", dir.path())).save("fMainQWidget", d);
        Form g;
        auto s = setup();
        ASSERT_TRUE(s->load(g.window));
        // With no stored size, the form keeps the 700x500 set in Form's constructor at whatever
        // position it already has.
        const QRect expected =
            c.expected.isNull() ? QRect(g.window.pos(), QSize(700, 500)) : c.expected;
        EXPECT_EQ(QRect(g.window.pos(), g.window.size()), expected) << c.stored.left;
        EXPECT_FALSE(g.window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
    }
}

// boundsFlag is false so only the splitter records matter. One names a widget that is inside the
// form but not a direct part of the splitter, and the other names no widget at all.
TEST_F(FormSetupTest, SplitterRecordOfAPartNoLongerInTheSplitterIsIgnored) {
    SectionData d;
    d.boundsFlag = false;
    d.splitters.push_back({"Splitter1", "dbgProducts", 0, 0, 321, 100});  // not a part of it
    d.splitters.push_back({"Splitter1", "nobody", 0, 0, 322, 100});
    TFSEngine(settingsLocation(dir.path(), "SYSDBA", dir.path())).save("fMainQWidget", d);
    Form g;
    g.splitter->setSizes({200, 500});
    const QList<int> before = g.splitter->sizes();
    auto s = setup();
    ASSERT_TRUE(s->load(g.window));
    EXPECT_EQ(g.splitter->sizes(), before);
}

TEST_F(FormSetupTest, OnlyListedComponentsAreRestored) {
    {
        Form f;
        f.grid->column(0).setWidth(71);
        f.pages->setCurrentIndex(1);
        auto s = setup();
        ASSERT_TRUE(s->save(f.window));
    }
    Form g;
    auto s = setup();
    // The file still holds the page control's state, but it is no longer listed, so loading leaves
    // it alone.
    s->objects = QStringList{QStringLiteral("dbgProducts")};
    ASSERT_TRUE(s->load(g.window));
    EXPECT_EQ(g.grid->column(0).width(), 71);
    EXPECT_EQ(g.pages->currentIndex(), 0);  // the page control is no longer listed
}

// Both forms have class QWidget but different object names, so their default sections differ. The
// second save keeps the first form's section in the same file.
TEST_F(FormSetupTest, FormsOfTheSameClassKeepSeparateSections) {
    Form a(QStringLiteral("fSearch1")), b(QStringLiteral("fSearch2"));
    a.grid->column(0).setWidth(77);
    b.grid->column(0).setWidth(88);
    auto s = setup();
    ASSERT_TRUE(s->save(a.window));
    ASSERT_TRUE(s->save(b.window));
    Form a2(QStringLiteral("fSearch1")), b2(QStringLiteral("fSearch2"));
    ASSERT_TRUE(s->load(a2.window));
    ASSERT_TRUE(s->load(b2.window));
    EXPECT_EQ(a2.grid->column(0).width(), 77);
    EXPECT_EQ(b2.grid->column(0).width(), 88);
}

TEST_F(FormSetupTest, CorruptFileIsSetAsideAndTheFormKeepsItsLayout) {
    const fs::path file = dir.path() / "SYSDBA.ufs";
    // 150 DEL bytes do not parse as a settings file.
    std::ofstream(file, std::ios::binary) << std::string(150, '\x7F');
    Form g;
    const QStringList before = g.fields();
    auto s = setup();
    EXPECT_FALSE(s->load(g.window));
    EXPECT_EQ(g.fields(), before);
    EXPECT_TRUE(fs::exists(dir.path() / "SYSDBA.ufs.bad"));
    // The damaged file has already been renamed, so this save starts from nothing. The check below
    // expects exactly one section.
    EXPECT_TRUE(s->save(g.window));
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(parseUfsFile(bytes.str()).size(), 1u);
}

TEST_F(FormSetupTest, ComponentWhoseNameTheStreamCannotHoldIsSkipped) {
    Form f;
    // 300 characters cannot fit in a short string's one-byte length. Save must still succeed, and
    // load still finds the section written for the rest of the form.
    const QString longName(300, QLatin1Char('g'));
    f.grid->setObjectName(longName);
    auto s = setup();
    s->objects << longName;
    ASSERT_TRUE(s->save(f.window));
    Form g;
    EXPECT_TRUE(s->load(g.window));
}

TEST_F(FormSetupTest, InactiveStoreDoesNothing) {
    Form f;
    auto s = setup();
    s->active = false;
    // save returns false when inactive, and no file is created.
    EXPECT_FALSE(s->save(f.window));
    EXPECT_FALSE(fs::exists(dir.path() / "SYSDBA.ufs"));
}

}  // namespace
}  // namespace zentra::formsetup
