// gridlib-demo: the data grid over the catalogue's product list (--db FILE) or over an in-memory
// set of N generated rows (--mem N). --screenshot FILE.png renders the window offscreen to a
// picture and exits; with --edit FIELD the picture shows the cell editor open on that column, and
// with --drop also its drop-down (pick list or calendar). The service flags (--filter, --sort,
// --filter-off, --sum, --find, --export-slk, --print-sf, --print-sql, --print-rows) run the grid's
// services headless in that order and print what they found; errors the grid would show in a box go
// to standard error. --edits shows the advanced edits instead (edits_demo.cpp).
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cell_report_server.h"
#include "conditions.h"
#include "database.h"
#include "dbgrid_ex.h"
#include "edits_demo.h"
#include "fields_setup.h"
#include "filter_window.h"
#include "find_window.h"
#include "grid_services.h"
#include "inplace_edit.h"
#include "message_box.h"
#include "qt_service_ui.h"
#include "record_search.h"
#include "sort_window.h"
#include "sql_dataset.h"
#include "statements.h"
#include "sylk_export.h"

using namespace zentra;
using zentra::grid::ColumnType;
using zentra::grid::DBGridEx;
using zentra::grid::GridOption;

namespace {

// Prints the usage of both modes, the edits page and the grid.
void usage() {
    std::fprintf(stderr,
                 "usage: gridlib-demo --edits [--screenshot FILE.png "
                 "[--drop calendar|list|filter|report-calendar|report-list]]\n"
                 "       gridlib-demo (--db FILE.fdb [--sql TEXT] | --mem N) [--screenshot "
                 "FILE.png [--edit FIELD [--drop]]] [--size WxH]\n"
                 "  [--window sort|filter|find|setup|title] (with --db and --screenshot: that "
                 "service window instead)\n"
                 "  [--filter eq|ne|contains|between FIELD VALUE [VALUE2]]... "
                 "[--sort FIELD[:desc]]... [--filter-off]\n"
                 "  [--sum FIELD] [--find FIELD VALUE]... [--find-whole] [--find-case] "
                 "[--export-slk OUT.slk] [--print-sf OUT.sf] [--print-sql] [--print-rows]\n");
}

// Errors the grid would box, on standard error; the tool goes on.
class StderrUi : public grid::ServiceUi {
  public:
    // Each message goes on its own line and the run continues. Nothing waits for the user.
    void ShowError(const std::string& t) override { std::fprintf(stderr, "%s\n", t.c_str()); }
};

// One --filter flag. value2 is filled only for between.
struct FilterArg {
    grid::FilterCondition condition;
    std::string field, value1, value2;
};

// What the service flags ask for, run in a fixed order.
struct ServiceArgs {
    std::vector<FilterArg> filters;
    std::vector<std::string> sorts;
    bool filterOff = false;
    std::string sum;
    std::vector<std::pair<std::string, std::string>> finds;
    bool findWhole = false, findCase = false, printSql = false, printRows = false;
    std::string exportSlk, printSf;
    // Tells whether any service runs. findWhole and findCase alone don't count, since they only
    // change --find. The result also picks offscreen mode and the stderr error channel.
    bool any() const {
        return !filters.empty() || !sorts.empty() || filterOff || !sum.empty() || !finds.empty() ||
               printSql || printRows || !exportSlk.empty() || !printSf.empty();
    }
};

// Returns the first column whose field name matches case-insensitively, or -1. For example,
// "fprice" finds FPRICE.
int columnOf(DBGridEx& g, const std::string& field) {
    for (int i = 0; i < g.columnCount(); ++i)
        if (g.column(i).fieldName.compare(QString::fromStdString(field), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A display text with backslash, tab, CR and LF escaped, one record per line.
std::string escaped(const std::string& s) {
    // Turns a tab into the two characters backslash and t, and likewise for backslash, CR and LF.
    // A value then can't split the tab-separated line.
    std::string r;
    for (char c : s) {
        switch (c) {
            case '\\':
                r += "\\\\";
                break;
            case '\t':
                r += "\\t";
                break;
            case '\r':
                r += "\\r";
                break;
            case '\n':
                r += "\\n";
                break;
            default:
                r += c;
        }
    }
    return r;
}

// Runs the flags through the grid's services and prints their results.
void runServices(DBGridEx& g, data::DataSet& ds, grid::GridServices* svc, grid::ServiceUi& ui,
                 const ServiceArgs& a) {
    // Filter, sort, filter-off and sum need the SQL services. With a memory set they are reported
    // once and skipped, while find, export and printing still run.
    const bool needSql = !a.filters.empty() || !a.sorts.empty() || a.filterOff || !a.sum.empty();
    if (needSql && !svc) {
        ui.ShowError("gridlib-demo: сортировка, фильтр и суммы работают через запрос (--db)");
    }
    if (svc && !a.filters.empty()) {
        // Each --filter sets condition and values on every filter row of its column. A later flag
        // for the same field overwrites an earlier one.
        auto& rows = svc->filterRows();
        for (const FilterArg& f : a.filters) {
            bool found = false;
            for (auto& row : rows) {
                if (QString::fromStdString(row.column.fieldName)
                        .compare(QString::fromStdString(f.field), Qt::CaseInsensitive) != 0)
                    continue;
                row.condition = f.condition;
                row.value1 = f.value1;
                row.value2 = f.value2;
                found = true;
            }
            if (!found) ui.ShowError("gridlib-demo: нет столбца с фильтром " + f.field);
        }
        // Builds the filter from the rows and then turns it on. A failure is reported and the
        // remaining services still run.
        try {
            svc->setFilterFromRows();
            svc->setFilterActive(true);
        } catch (const std::exception& e) {
            ui.ShowError(e.what());
        }
    }
    if (svc && !a.sorts.empty()) {
        // Clears any earlier order, then ranks columns 1, 2, … in flag order. "--sort FNAME:desc
        // --sort FPRICE" gives FNAME rank 1 descending and FPRICE rank 2 ascending. Any suffix
        // other than desc is cut off and means ascending.
        for (int i = 0; i < g.columnCount(); ++i)
            g.column(i).sortOrder = -1;
        int rank = 0;
        for (std::string s : a.sorts) {
            bool desc = false;
            if (auto c = s.rfind(':'); c != std::string::npos) {
                desc = s.substr(c + 1) == "desc";
                s.resize(c);
            }
            int col = columnOf(g, s);
            if (col < 0) {
                ui.ShowError("gridlib-demo: нет столбца " + s);
                continue;
            }
            g.column(col).sortOrder = ++rank;
            g.column(col).sortTopToBottom = !desc;
        }
        // Sorting is switched on even when no named column matched.
        svc->setSorted(true);
    }
    // Runs after filter and sort, so a filter set in the same run is applied and then turned off.
    if (svc && a.filterOff) svc->setFilterActive(false);
    if (svc && !a.sum.empty()) {
        int col = columnOf(g, a.sum);
        if (col < 0) {
            ui.ShowError("gridlib-demo: нет столбца " + a.sum);
        } else {
            // Turns the column sum on and reads the result back from the column. to_chars prints
            // the shortest text that reads back as the same double, with no locale.
            svc->setColumnSum(col, true);
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, g.column(col).sumValue);
            std::printf("sum %s: %s\n", a.sum.c_str(), std::string(buf, r.ptr).c_str());
        }
    }
    if (!a.finds.empty()) {
        // Unknown columns are reported and left out of the search; the other pairs are still
        // searched.
        std::vector<std::pair<int, std::string>> values;
        for (const auto& [field, value] : a.finds) {
            int col = columnOf(g, field);
            if (col < 0)
                ui.ShowError("gridlib-demo: нет столбца " + field);
            else
                values.push_back({col, value});
        }
        unsigned options = (a.findWhole ? grid::kSearchPrefix : 0u) |
                           (a.findCase ? grid::kSearchCaseSensitive : 0u);
        bool found = false;
        try {
            if (svc) {
                // With SQL services the grid's own find runs. A memory set is searched directly
                // through findRecord, by field names and texts.
                found = svc->find(values, options, true, true);
            } else {
                std::vector<std::string> names, texts;
                for (const auto& [c, v] : values) {
                    names.push_back(g.column(c).fieldName.toStdString());
                    texts.push_back(v);
                }
                found =
                    grid::findRecord(ds, names, options, true, true, texts, g.visibleRowCount());
            }
        } catch (const std::exception& e) {
            ui.ShowError(e.what());
        }
        // Prints recNo()+1 of the record the set stands on after the search.
        if (found)
            std::printf("found: %d\n", ds.recNo() + 1);
        else
            std::printf("not found\n");
    }
    if (!a.exportSlk.empty()) {
        try {
            // Writes the grid's columns of the data set to a SYLK file. Errors are reported and
            // the run goes on.
            grid::ExportToSylk(ds, grid::sylkColumns(g), a.exportSlk);
        } catch (const std::exception& e) {
            ui.ShowError(e.what());
        }
    }
    if (!a.printSf.empty()) {
        // The cell report of this process, saved as the headless QRShowModal does.
        grid::LocalCellReportServer server(a.printSf);
        // The report is named "gridlib-demo\" plus the grid's object name, so the product grid
        // gives "gridlib-demo\dbgProducts".
        grid::PrintData(server, ds, grid::printColumns(g), g.title().toStdString(),
                        "gridlib-demo\\" + g.objectName().toStdString(), ui);
    }
    if (a.printSql) {
        // Only an SQL set has select text; a memory set prints an empty line.
        auto* sqlSet = dynamic_cast<data::SqlDataSet*>(&ds);
        std::printf("%s\n", sqlSet ? sqlSet->selectSql().c_str() : "");
    }
    if (a.printRows) {
        // A closed set prints 0 records and no rows, but the field header still prints.
        std::printf("records: %d\n", ds.isOpen() ? ds.recordCount() : 0);
        std::string names;
        std::vector<int> cols;
        // Only visible columns are printed. cols remembers their indexes so every row follows the
        // header.
        for (int i = 0; i < g.columnCount(); ++i) {
            if (!g.column(i).visible()) continue;
            if (!cols.empty()) names += '\t';
            names += g.column(i).fieldName.toStdString();
            cols.push_back(i);
        }
        std::printf("fields: %s\n", names.c_str());
        if (ds.isOpen()) {
            for (int r = 0; r < ds.recordCount(); ++r) {
                std::string line;
                for (size_t k = 0; k < cols.size(); ++k) {
                    grid::GridColumn& c = g.column(cols[k]);
                    // A column with no bound field prints an empty cell.
                    int f = c.field();
                    std::string t = f < 0 ? std::string() : ds.displayTextAt(r, f);
                    // A pick-list column prints the display text of a known store value, so FSTATE
                    // "1" prints "В продаже". An unknown value prints as stored.
                    if (c.columnType == ColumnType::PickList &&
                        c.pickList.indexOfStoreValue(t) >= 0)
                        t = c.pickList.displayFor(t);
                    if (k) line += '\t';
                    line += escaped(t);
                }
                std::printf("%s\n", line.c_str());
            }
        }
    }
    // Flushes before the window or picture steps that may follow.
    std::fflush(stdout);
}

// Generates n rows from their index. For i = 21: FNUMBER "A-100021", FSTATE 0 (21 % 3 == 0), FNEW
// 1 (21 % 7 == 0), FPRICE 21*1.25 = 26.25, date base + 21 days. n = 0 gives an empty set.
std::unique_ptr<data::MemoryDataSet> memorySet(int n) {
    std::vector<data::FieldDef> defs = {{"FID", "Код", data::FieldKind::Integer},
                                        {"FNUMBER", "Артикул", data::FieldKind::Text, 20},
                                        {"FNAME", "Наименование", data::FieldKind::Text, 60},
                                        {"FSTATE", "Состояние", data::FieldKind::Integer},
                                        {"FNEW", "Новинка", data::FieldKind::Integer},
                                        {"FPRICE", "Цена", data::FieldKind::Float, 0, 2},
                                        {"FCREATEDATE", "Создан", data::FieldKind::Date},
                                        {"FANNOTATION", "Описание", data::FieldKind::Memo}};
    std::vector<std::vector<data::Value>> rows;
    rows.reserve(static_cast<size_t>(n));
    const text::Date base = text::Date::fromYmd(2026, 1, 1);
    for (int i = 1; i <= n; ++i) {
        rows.push_back({i, "A-" + std::to_string(100000 + i), "Товар номер " + std::to_string(i),
                        i % 3 == 0 ? 0 : 1, i % 7 == 0 ? 1 : 0, (i % 1000) * 1.25,
                        base.addDays(i % 365), "Описание товара " + std::to_string(i)});
    }
    auto ds = std::make_unique<data::MemoryDataSet>(std::move(defs));
    ds->setInitialRows(std::move(rows));
    return ds;
}

// The column set for the catalogue query and the memory set. FID gets no column, so it is not
// shown.
void setupColumns(DBGridEx& g) {
    auto& num = g.addColumn("FNUMBER");
    num.setCaption({QStringLiteral("Артикул")});
    num.setWidth(80);
    auto& name = g.addColumn("FNAME");
    name.setCaption({QStringLiteral("Наименование"), QStringLiteral("товара")});
    name.setWidth(200);
    auto& state = g.addColumn("FSTATE");
    state.setCaption({QStringLiteral("Состояние")});
    state.columnType = ColumnType::PickList;
    state.pickList.setItems(
        {{"1", "В продаже", "В продаже"}, {"0", "Нет в наличии", "Нет в наличии"}});
    state.setWidth(100);
    auto& isNew = g.addColumn("FNEW");
    isNew.setCaption({QStringLiteral("Новинка")});
    isNew.columnType = ColumnType::CheckBox;
    isNew.setWidth(60);
    auto& price = g.addColumn("FPRICE");
    price.setCaption({QStringLiteral("Цена,"), QStringLiteral("руб.")});
    price.alignment = Qt::AlignRight;
    price.setWidth(80);
    auto& date = g.addColumn("FCREATEDATE");
    date.setCaption({QStringLiteral("Дата"), QStringLiteral("создания")});
    date.columnType = ColumnType::DateTime;
    date.setWidth(80);
    auto& note = g.addColumn("FANNOTATION");
    note.setCaption({QStringLiteral("Описание")});
    note.columnType = ColumnType::Blob;
    note.setWidth(160);
    // A price of zero is shown in red with the text "нет цены": a host changing one cell.
    g.onDrawColumnData = [&g](grid::GridColumn& c, grid::CellLook& look) {
        // Only FPRICE cells of data rows are changed. A negative row is not a data row.
        if (c.fieldName != QLatin1String("FPRICE") || look.row < 0) return;
        const int f = c.field();
        // Tests the stored value, not the display text. In memorySet every index that is a
        // multiple of 1000 gets price 0.
        if (g.dataSet()->valueAt(look.row, f).toDouble() == 0) {
            look.text = QStringLiteral("нет цены");
            look.textColor = Qt::red;
        }
    };
}

// Pictures one of the service windows over the grid, as it stands after the service flags.
int screenshotWindow(QApplication& app, QMainWindow& win, DBGridEx& g, grid::GridServices* svc,
                     const std::string& which, const std::string& shot) {
    // Service windows need the SQL services; a run without them returns 2.
    if (!svc) return 2;
    std::unique_ptr<QDialog> own;
    QDialog* d = nullptr;
    // Column 1 is made current before a dialog is built over the grid.
    g.setCurrentColumn(1);
    if (which == "sort") {
        own = std::make_unique<grid::TfGridSort>(*svc, &win);
    } else if (which == "filter") {
        own = std::make_unique<grid::TfMultiFilter>(*svc, &win);
    } else if (which == "find") {
        own = std::make_unique<grid::TfSinglFind>(*svc, &win);
    } else if (which == "setup") {
        own = std::make_unique<grid::TfDBGridFieldsSetup>(g, nullptr, &win);
    } else if (which == "title") {
        own = std::make_unique<grid::TfChangeTitle>(g, 1, &win);
    } else {
        return 2;
    }
    // Every unknown name has already returned, so d is never null here.
    if (own) d = own.get();
    d->setModal(false);
    d->show();
    app.processEvents();
    // Gives the multi-filter's list the focus, so the picture shows it focused.
    if (auto* f = dynamic_cast<grid::TfMultiFilter*>(d)) f->list()->setFocus();
    app.processEvents();
    // Only the dialog is pictured, not the main window.
    if (!d->grab().save(QString::fromStdString(shot), "PNG")) {
        std::fprintf(stderr, "gridlib-demo: cannot write %s\n", shot.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// --edits anywhere on the line hands the whole argv to the edits page.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--edits") return runEditsDemo(argc, argv);
    }
    std::string dbPath, shot, editField, sqlText, window;
    bool drop = false;
    int mem = -1;
    ServiceArgs svcArgs;
    int width = 900, height = 480;
    // A flag that needs a value counts only when that value follows. Otherwise it falls to usage
    // and returns 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--db" && i + 1 < argc) {
            dbPath = argv[++i];
        } else if (a == "--mem" && i + 1 < argc) {
            mem = std::atoi(argv[++i]);
        } else if (a == "--screenshot" && i + 1 < argc) {
            shot = argv[++i];
        } else if (a == "--edit" && i + 1 < argc) {
            editField = argv[++i];
        } else if (a == "--window" && i + 1 < argc) {
            window = argv[++i];
        } else if (a == "--drop") {
            drop = true;
        } else if (a == "--sql" && i + 1 < argc) {
            sqlText = argv[++i];
        } else if (a == "--filter" && i + 3 < argc) {
            const std::string kind = argv[++i];
            FilterArg f;
            if (kind == "eq")
                f.condition = grid::FilterCondition::Equal;
            else if (kind == "ne")
                f.condition = grid::FilterCondition::NotEqual;
            else if (kind == "contains")
                f.condition = grid::FilterCondition::Contains;
            else if (kind == "between" && i + 3 < argc)
                f.condition = grid::FilterCondition::Between;
            else {
                usage();
                return 2;
            }
            f.field = argv[++i];
            f.value1 = argv[++i];
            if (f.condition == grid::FilterCondition::Between) f.value2 = argv[++i];
            svcArgs.filters.push_back(f);
        } else if (a == "--sort" && i + 1 < argc) {
            svcArgs.sorts.push_back(argv[++i]);
        } else if (a == "--filter-off") {
            svcArgs.filterOff = true;
        } else if (a == "--sum" && i + 1 < argc) {
            svcArgs.sum = argv[++i];
        } else if (a == "--find" && i + 2 < argc) {
            // --find takes a field and a value.
            svcArgs.finds.push_back({argv[i + 1], argv[i + 2]});
            i += 2;
        } else if (a == "--find-whole") {
            svcArgs.findWhole = true;
        } else if (a == "--find-case") {
            svcArgs.findCase = true;
        } else if (a == "--export-slk" && i + 1 < argc) {
            svcArgs.exportSlk = argv[++i];
        } else if (a == "--print-sf" && i + 1 < argc) {
            svcArgs.printSf = argv[++i];
        } else if (a == "--print-sql") {
            svcArgs.printSql = true;
        } else if (a == "--print-rows") {
            svcArgs.printRows = true;
        } else if (a == "--size" && i + 1 < argc) {
            // "1024x768" sets both sizes. A part that doesn't parse keeps the default 900x480.
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        } else {
            usage();
            return 2;
        }
    }
    // Exactly one of --db and --mem is required. --sql needs --db, and --window needs both
    // --screenshot and --db. Given both --db and --mem, both sides are false and equal, so usage
    // is printed.
    if (dbPath.empty() == (mem < 0) || (!sqlText.empty() && dbPath.empty()) ||
        (!window.empty() && (shot.empty() || dbPath.empty()))) {
        usage();
        return 2;
    }
    // Service-only runs are headless too.
    if ((!shot.empty() || svcArgs.any()) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    // Declared before ds and host, so it is destroyed after them.
    db::Database database;
    std::unique_ptr<data::DataSet> ds;
    std::unique_ptr<grid::SqlDataSetHost> host;
    try {
        if (!dbPath.empty()) {
            db::ConnectParams p;
            p.database = dbPath;
            database.open(p);
            // The host is made over the set before the pointer moves into ds. Moving the
            // unique_ptr leaves the set object where it is.
            auto sqlSet = std::make_unique<data::SqlDataSet>(database);
            host = std::make_unique<grid::SqlDataSetHost>(database, *sqlSet);
            // Custom SQL runs read-only, with no modify SQL and no parameters.
            if (!sqlText.empty()) {
                sqlSet->setSelectSql(sqlText);
            } else {
                sqlSet->setSelectSql(std::string(catalogue::sql::kProductsSelect));
                sqlSet->setModifySql(std::string(catalogue::sql::kProductsModify));
                host->setParam("DIRLIST", "");
                host->setParam("PIDDIRECTORIES", -4);  // every product: DIRLIST condition empty
                host->setParam("pDiscountType", 0);
                host->setParam("pDiscount", 0.0);
                host->setParam("PANALOGGROUP", "");
            }
            ds = std::move(sqlSet);
        } else {
            ds = memorySet(mem);
        }
        // A failed connect, query or open exits with 1 before any window exists.
        ds->open();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gridlib-demo: %s\n", e.what());
        return 1;
    }

    QMainWindow win;
    win.setWindowTitle(QStringLiteral("Список товаров"));
    auto* g = new DBGridEx(&win);
    // In a window, grid errors come up as warning boxes.
    g->setErrorSink([&win](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            gridlib::showMessage(&win, gridlib::MessageKind::Warning, QStringLiteral("Ошибка"),
                                 QString::fromUtf8(ex.what()));
        }
    });
    g->setObjectName(QStringLiteral("dbgProducts"));
    g->setTitle(QStringLiteral("Товары"));
    g->setTitleVisible(true);
    g->striped.active = true;
    // Adds MultiSelect to the grid's current options.
    g->setOptions(grid::GridOptions(g->options()).set(GridOption::MultiSelect));
    if (sqlText.empty()) {
        setupColumns(*g);
    } else {
        // Custom SQL gets one column per result field, captioned with the field's name.
        for (int i = 0; i < ds->fieldCount(); ++i) {
            auto& c = g->addColumn(QString::fromStdString(ds->field(i).name));
            c.setCaption({QString::fromStdString(ds->field(i).name)});
        }
    }
    // The data set is attached after the columns are defined.
    g->setDataSet(ds.get());
    win.setCentralWidget(g);
    win.resize(width, height);
    win.show();
    g->setFocus();

    // Headless runs report to standard error; a window reports in boxes.
    StderrUi stderrUi;
    grid::QtServiceUi boxUi(g);
    // Service flags or a screenshot send errors to stderr; an interactive run shows boxes on the
    // grid.
    grid::ServiceUi& ui =
        svcArgs.any() || !shot.empty() ? static_cast<grid::ServiceUi&>(stderrUi) : boxUi;
    const std::filesystem::path programDir =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
    // Report automation is looked up from the program's directory, and its errors come up in a box
    // on the grid.
    grid::AutomationReportFactory reports(
        programDir, [g](const std::string& caption, const std::string& text) {
            gridlib::showMessage(g, gridlib::MessageKind::Error, QString::fromStdString(caption),
                                 QString::fromStdString(text));
        });
    std::unique_ptr<grid::GridServices> services;
    // Services exist only with --db, because only then is there an SQL host.
    if (host) services = std::make_unique<grid::GridServices>(*g, *host, ui, &reports);

    // Events are processed first so the grid is laid out before the services run. A run with no
    // picture to take ends here with 0.
    if (svcArgs.any()) {
        app.processEvents();
        runServices(*g, *ds, services.get(), ui, svcArgs);
        if (shot.empty() && window.empty()) return 0;
    }
    if (!window.empty()) return screenshotWindow(app, win, *g, services.get(), window, shot);
    if (!shot.empty()) {
        app.processEvents();
        // Mark two records so the picture shows marks next to the current row.
        if (!ds->moveTo(3)) ds->last();
        g->marks().select(ds->bookmarkAt(1), true);
        g->marks().select(ds->bookmarkAt(2), true);
        g->setCurrentColumn(1);
        QWidget* popup = nullptr;
        if (!editField.empty()) {
            // An unknown --edit column exits with 2.
            grid::GridColumn* c = g->findColumn(QString::fromStdString(editField));
            if (!c) {
                std::fprintf(stderr, "gridlib-demo: no column %s\n", editField.c_str());
                return 2;
            }
            // Columns are matched by address to find the index of the found column.
            for (int i = 0; i < g->columnCount(); ++i) {
                if (&g->column(i) == c) g->setCurrentColumn(i);
            }
            g->setEditing(true);
            app.processEvents();
            // Alt+Down asks the open cell editor for its drop-down. The pick list is looked for
            // first, then the calendar.
            if (drop && g->editor()) {
                QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
                QApplication::sendEvent(g->editor(), &altDown);
                popup = g->editor()->pickListPopup();
                if (!popup) popup = g->editor()->calendar();
            }
        }
        app.processEvents();
        QPixmap pm = win.grab();
        if (popup) {
            // A drop-down is a window of its own: drawn into the picture where it stands.
            QPainter p(&pm);
            p.drawPixmap(win.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
        }
        if (!pm.save(QString::fromStdString(shot), "PNG")) {
            std::fprintf(stderr, "gridlib-demo: cannot write %s\n", shot.c_str());
            return 1;
        }
        return 0;
    }
    // Without a screenshot the grid runs interactively.
    return app.exec();
}
