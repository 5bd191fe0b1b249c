// Times the grid over an in-memory data set: painting a full viewport, paging down, marking every
// record and one auto-search step whose prefix only the last row matches. With --db FILE.fdb it
// first times the first paint of the product list of the whole catalogue (every group), opened
// over SQL as the catalogue browser opens it, and when the record count follows.
//   bench-grid [ROWS] [--db FILE.fdb]
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app_services.h"
#include "conditions.h"
#include "database.h"
#include "dbgrid_ex.h"
#include "sql_dataset.h"
#include "statements.h"

using namespace zentra;

namespace {

std::unique_ptr<data::MemoryDataSet> makeSet(int rows) {
    std::vector<data::FieldDef> defs;
    for (int c = 0; c < 30; ++c) {
        const std::string name = "F" + std::to_string(c);
        switch (c % 5) {
            case 0:
                defs.push_back({name, "", data::FieldKind::Integer});
                break;
            case 1:
                defs.push_back({name, "", data::FieldKind::Text, 40});
                break;
            case 2:
                defs.push_back({name, "", data::FieldKind::Float, 0, 2});
                break;
            case 3:
                defs.push_back({name, "", data::FieldKind::Date});
                break;
            case 4:
                defs.push_back({name, "", data::FieldKind::Text, 10});
                break;
        }
    }
    std::vector<std::vector<data::Value>> data;
    data.reserve(static_cast<size_t>(rows));
    const text::Date base = text::Date::fromYmd(2026, 1, 1);
    for (int r = 0; r < rows; ++r) {
        std::vector<data::Value> row;
        row.reserve(30);
        for (int c = 0; c < 30; ++c) {
            switch (c % 5) {
                case 0:
                    row.emplace_back(r * 30 + c);
                    break;
                case 1:
                    row.emplace_back(r == rows - 1 && c == 1 ? std::string("Яблоко последнее")
                                                             : "Товар " + std::to_string(r));
                    break;
                case 2:
                    row.emplace_back((r % 997) * 1.25);
                    break;
                case 3:
                    row.emplace_back(base.addDays(r % 365));
                    break;
                case 4:
                    row.emplace_back(std::string(r % 2 ? "1" : "0"));
                    break;
            }
        }
        data.push_back(std::move(row));
    }
    auto ds = std::make_unique<data::MemoryDataSet>(std::move(defs));
    ds->setInitialRows(std::move(data));
    return ds;
}

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// Processor time of the whole process (the painter's helper threads included): what a paint
// costs, whatever else the machine is doing.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct FirstPaint {
    double openMs = 0;   // the select executed, its first rows read
    double paintMs = 0;  // the first paint of the grid over it has ended
    double countMs = 0;  // every row read: the status line and the scroll bar show the count
    int fetchedAtPaint = 0;
    int rows = 0;
    QString status;  // the status line at the first paint
};

// One opening of the product list of every group, from executing the select to the end of the
// grid's first paint (the event loop runs as in the program, so whatever the grid does before
// and around that paint is counted), then until the record count is known.
FirstPaint firstPaint(QApplication& app, db::Database& database, const std::string& dirList) {
    FirstPaint r;
    QElapsedTimer t;
    t.start();
    data::SqlDataSet ds(database);
    ds.setSelectSql(std::string(catalogue::sql::kProductsSelect));
    ds.setParam("DIRLIST", dirList);
    ds.setParam("PIDDIRECTORIES", -4);
    ds.setParam("pDiscountType", 1);
    ds.setParam("pDiscount", 5.0);
    ds.setParam("PANALOGGROUP", "");
    ds.open();
    r.openMs = ms(t);
    grid::DBGridEx g;
    struct PaintSpy : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } spy;
    g.viewport()->installEventFilter(&spy);
    g.resize(1200, 800);
    g.setDataSet(&ds);  // default columns: one per field of the product list
    g.show();
    while (spy.paints == 0 && t.elapsed() < 120000)
        app.processEvents();
    r.paintMs = ms(t);
    r.fetchedAtPaint = ds.fetchedCount();
    r.status = g.statusText();
    while (!ds.allFetched() && t.elapsed() < 120000)
        app.processEvents();
    r.countMs = ms(t);
    r.rows = ds.fetchedCount();
    g.hide();
    ds.close();
    return r;
}

int benchFirstPaint(QApplication& app, const char* file) {
    db::Database database;
    db::ConnectParams p;
    p.database = file;
    database.open(p);
    const std::string dirList =
        catalogue::groupListCondition(0, app::collectSubdirectories(database, 0));
    firstPaint(app, database, dirList);  // warm the database cache and the fonts
    std::vector<FirstPaint> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back(firstPaint(app, database, dirList));
    auto median = [&](double FirstPaint::*m) {
        std::vector<double> v;
        for (const FirstPaint& r : runs)
            v.push_back(r.*m);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const FirstPaint& last = runs.back();
    std::printf("product list of every group (%d products, default columns), median of 5:\n",
                last.rows);
    std::printf("  select opened:       %8.1f ms\n", median(&FirstPaint::openMs));
    std::printf(
        "  first paint ended:   %8.1f ms  (goal < 300 ms; %d rows read by then; status "
        "\"%s\")\n",
        median(&FirstPaint::paintMs), last.fetchedAtPaint, last.status.toUtf8().constData());
    std::printf("  record count known:  %8.1f ms\n", median(&FirstPaint::countMs));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rows = 100000;
    const char* dbFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--db" && i + 1 < argc) {
            dbFile = argv[++i];
        } else {
            rows = std::max(10, std::atoi(argv[i]));
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (dbFile) {
        try {
            benchFirstPaint(app, dbFile);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench-grid: %s\n", e.what());
            return 1;
        }
    }

    auto ds = makeSet(rows);
    ds->open();
    ds->recordCount();  // fetched once, as a grid's status line does on its first paint

    grid::DBGridEx g;
    g.striped.active = true;
    g.setOptions(grid::GridOptions(g.options())
                     .set(grid::GridOption::MultiSelect)
                     .set(grid::GridOption::EditOnEnter)
                     .set(grid::GridOption::AutoSearching));
    for (int c = 0; c < 30; ++c) {
        auto& col = g.addColumn(QStringLiteral("F%1").arg(c));
        col.setWidth(70);
        if (c % 5 == 4) col.columnType = grid::ColumnType::CheckBox;
        if (c % 5 == 3) col.columnType = grid::ColumnType::DateTime;
    }
    g.setDataSet(ds.get());
    g.resize(1600, 1000);
    g.show();
    g.setFocus();
    app.processEvents();

    QPixmap target(g.viewport()->size());
    auto paint = [&] { g.viewport()->render(&target); };
    for (int i = 0; i < 20; ++i)
        paint();  // warm up fonts and caches

    // Each paint timed on its own: the machine is shared, so the median and the best of 200
    // say more than a mean that one busy moment can spoil.
    QElapsedTimer t;
    std::vector<double> each;
    const double cpuStart = cpuMs();
    for (int i = 0; i < 200; ++i) {
        t.restart();
        paint();
        each.push_back(ms(t));
    }
    const double paintCpu = (cpuMs() - cpuStart) / 200;
    std::sort(each.begin(), each.end());
    const double paintMs = each[each.size() / 2];
    const double paintBest = each.front();
    // A paint after the rows changed: every text on screen is new and shaped once.
    std::vector<double> fresh;
    for (int i = 0; i < 50; ++i) {
        QKeyEvent pgdn(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(&g, &pgdn);
        t.restart();
        paint();
        fresh.push_back(ms(t));
    }
    std::sort(fresh.begin(), fresh.end());
    ds->first();

    t.restart();
    for (int i = 0; i < 1000; ++i) {
        QKeyEvent pgdn(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(&g, &pgdn);
        paint();
    }
    const double pageMs = ms(t);
    const int pagedTo = ds->recNo() + 1;  // the record number the page downs reached

    ds->first();
    t.restart();
    g.selectAllRecords();
    const double markMs = ms(t);

    ds->first();
    g.setCurrentColumn(1);
    t.restart();
    g.autoSearch(QStringLiteral("я"));
    const double searchMs = ms(t);
    const bool found = ds->recNo() == rows - 1;

    std::printf("rows: %d, columns: 30, visible rows: %d, viewport %dx%d\n", rows,
                g.visibleRowCount(), g.viewport()->width(), g.viewport()->height());
    std::printf(
        "viewport paint:        %8.2f ms median, %.2f ms best, %.2f ms processor time  (goal < 5 "
        "ms)\n",
        paintMs, paintBest, paintCpu);
    std::printf("paint of a new page:   %8.2f ms median, %.2f ms best\n", fresh[fresh.size() / 2],
                fresh.front());
    std::printf(
        "1,000 page downs:      %8.1f ms  (%.2f ms per step, each with a paint; reached record "
        "%d)\n",
        pageMs, pageMs / 1000, pagedTo);
    std::printf("mark all records:      %8.1f ms  (goal < 1000 ms; %zu marked)\n", markMs,
                g.marks().size());
    std::printf("auto-search step:      %8.1f ms  (goal < 50 ms; found the last row: %s)\n",
                searchMs, found ? "yes" : "NO");
    return found && g.marks().size() == static_cast<size_t>(rows) ? 0 : 1;
}
