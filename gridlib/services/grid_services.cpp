/*
 * Carries out the grid's service commands: find, filter, sort, column sums, fields setup, SYLK
 * export and printing. The constructor builds the filter rows from the columns with activeFilter,
 * attaches to the grid's data set and registers itself with the grid; the destructor undoes all
 * three and drops the kept find and filter windows. Sort, filter and sum changes follow one
 * pattern: pullColumns copies the columns into state_, a routine works on state_ and the data set,
 * and pushColumns copies the results back and repaints. While a sort or filter runs, busy_ is set,
 * and activeChanged does not recompute the sums.
 */
#include "grid_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>

#include "fields_setup.h"
#include "filter_window.h"
#include "find_window.h"
#include "record_search.h"
#include "report_server.h"
#include "sort_window.h"
#include "sylk_export.h"

namespace zentra::grid {

QString serviceCaption(const GridColumn& c) {
    return c.captionText();
}

namespace {

// Lets the progress window repaint now and then during a long walk, never after every step.
class Pump {
  public:
    Pump() { clock_.start(); }
    void operator()() {
        // Repaints at most once every 20 ms; for example, steps 5 ms apart repaint on every fourth
        // step. User input stays queued, so no other command can start during the walk.
        if (clock_.elapsed() < 20) return;
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        clock_.restart();
    }

  private:
    QElapsedTimer clock_;
};

}  // namespace

GridServices::GridServices(DBGridEx& grid, GridSqlHost& host, ServiceUi& ui,
                           ReportServerFactory* reports)
    : grid_(grid), host_(host), ui_(ui), reports_(reports) {
    // rows_ and rowColumn_ grow together, so the grid column of filter row i is rowColumn_[i].
    for (int i = 0; i < grid_.columnCount(); ++i) {
        GridColumn& c = grid_.column(i);
        if (!c.activeFilter) continue;
        FilterRow row;
        row.column.fieldName = c.fieldName.toStdString();
        row.column.fieldNameSQL = c.fieldNameSQL.toStdString();
        row.column.caption = serviceCaption(c).toStdString();
        int f = c.field();
        // The kind comes from the data set's field when the column has one; otherwise the Text
        // default stays.
        if (f >= 0 && grid_.dataSet()) row.column.kind = grid_.dataSet()->field(f).kind;
        if (c.columnType == ColumnType::PickList) {
            // Points into the grid column's own pick list.
            row.column.pickList = &c.pickList;
        } else {
            // Typed values start empty; only pick lists keep a position ("0": none).
            row.value1.clear();
            row.value2.clear();
        }
        rows_.push_back(row);
        rowColumn_.push_back(&c);
    }
    pullColumns();
    // Kept, so the destructor detaches from the data set it attached to.
    linked_ = grid_.dataSet();
    if (linked_) linked_->attach(this);
    grid_.setServices(this);
}

GridServices::~GridServices() {
    grid_.setServices(nullptr);
    // The kept windows speak to these services: they go with them.
    grid_.attachServiceWindow(DBGridEx::ServiceWindow::Find, nullptr);
    grid_.attachServiceWindow(DBGridEx::ServiceWindow::Filter, nullptr);
    if (linked_) linked_->detach(this);
}

bool GridServices::canPrint() {
    if (!reports_) return false;
    // The answer is cached: -1 means not asked yet, so the factory is asked only once.
    if (canPrint_ < 0) canPrint_ = reports_->available() ? 1 : 0;
    return canPrint_ == 1;
}

void GridServices::run(ServiceCommand command, bool checked) {
    // Is -1 when no column is current; the sort and sum cases check for that.
    const int col = grid_.currentColumn();
    switch (command) {
        case ServiceCommand::Find:
            showFindWindow();
            break;
        case ServiceCommand::Filter:
            showFilterWindow();
            break;
        case ServiceCommand::FilterOff:
            setFilterActive(false);
            if (QWidget* w = grid_.serviceWindow(DBGridEx::ServiceWindow::Filter))
                static_cast<TfMultiFilter*>(w)->updateActions();
            break;
        case ServiceCommand::SortByColumn:
            if (col >= 0 && grid_.column(col).activeSort && grid_.column(col).field() >= 0)
                sortByColumn(col, nextTopToBottom(col));
            break;
        case ServiceCommand::SortWindow:
            showSortWindow();
            break;
        case ServiceCommand::SortOff:
            setSorted(false);
            break;
        case ServiceCommand::ChangeTitle:
            ChangeColumnTitle(grid_, -1, runModal_);
            break;
        case ServiceCommand::ToggleSum:
            if (col >= 0) {
                if (checked) {
                    ui_.ShowProgress("Выполняется вычисление суммы по столбцу: " +
                                     serviceCaption(grid_.column(col)).toStdString());
                    // Closes the progress window when the block ends, even if setColumnSum throws.
                    struct Close {
                        ServiceUi& ui;
                        ~Close() { ui.CloseProgress(); }
                    } close{ui_};
                    setColumnSum(col, true);
                } else {
                    setColumnSum(col, false);
                }
            }
            break;
        case ServiceCommand::FieldsSetup:
            showFieldsSetup();
            break;
        case ServiceCommand::ExportSylk:
            exportToSylkAs();
            break;
        case ServiceCommand::Print:
            printData();
            break;
    }
}

// Copies the columns' sort and sum settings into the service state.
void GridServices::pullColumns() {
    state_.columns.clear();
    for (int i = 0; i < grid_.columnCount(); ++i) {
        GridColumn& c = grid_.column(i);
        state_.columns.push_back({c.fieldName.toStdString(), c.fieldNameSQL.toStdString(),
                                  c.sortOrder, c.sortTopToBottom, c.calcSum, c.sumValue});
    }
}

// Copies what the services changed back into the columns and shows the sum line.
void GridServices::pushColumns() {
    // Stops at the shorter of the grid's columns and the saved copies.
    for (int i = 0; i < grid_.columnCount() && i < static_cast<int>(state_.columns.size()); ++i) {
        GridColumn& c = grid_.column(i);
        c.sortOrder = state_.columns[i].sortOrder;
        c.sortTopToBottom = state_.columns[i].sortTopToBottom;
        c.calcSum = state_.columns[i].calcSum;
        c.sumValue = state_.columns[i].sumValue;
    }
    grid_.sorted = state_.sorted;
    // The sum line shows only when the state asks for it and the grid has the CalcSum option.
    grid_.setSumLineShown(state_.sumLine && grid_.options().has(GridOption::CalcSum));
    grid_.update();
    grid_.viewport()->update();
}

void GridServices::apply() {
    pullColumns();
    busy_ = true;
    // Done resets busy_ when apply returns, whether normally or by an exception.
    struct Done {
        bool& b;
        ~Done() { b = false; }
    } done{busy_};
    // The callback given to the routine clears the grid's marks.
    ApplySortAndFilter(*grid_.dataSet(), host_, state_, ui_, [this] { grid_.marks().clear(); });
    pushColumns();
}

// The host reopened its data set itself (another group, a refresh): the sums follow it.
void GridServices::activeChanged(data::DataSet& ds) {
    // Skips this services' own sort and filter runs, closed data sets, grids without CalcSum, and
    // grids where no column sums.
    if (busy_ || !ds.isOpen() || !grid_.options().has(GridOption::CalcSum)) return;
    bool any = false;
    for (int i = 0; i < grid_.columnCount(); ++i)
        any = any || grid_.column(i).calcSum;
    if (!any) return;
    pullColumns();
    CalcSums(host_, state_, ui_);
    pushColumns();
}

void GridServices::setSorted(bool on) {
    // An unchanged flag does not rerun the sort and filter.
    if (state_.sorted == on) return;
    state_.sorted = on;
    apply();
}

bool GridServices::nextTopToBottom(int column) const {
    const GridColumn& c = grid_.column(column);
    // Sorts bottom-to-top only when the data is already sorted with this column first and
    // top-to-bottom. Every other case sorts top-to-bottom, so repeated clicks alternate the
    // direction.
    return !(state_.sorted && c.sortOrder == 1 && c.sortTopToBottom);
}

void GridServices::sortByColumn(int column, bool topToBottom) {
    pullColumns();
    busy_ = true;
    struct Done {
        bool& b;
        ~Done() { b = false; }
    } done{busy_};
    SortByColumn(*grid_.dataSet(), host_, state_, ui_, column, topToBottom);
    pushColumns();
}

void GridServices::setFilterFromRows() {
    // If the build throws, state_.filter keeps its old condition.
    state_.filter = BuildFilterText(rows_, grid_.dataSet()->formatSettings());
}

void GridServices::setFilterActive(bool on) {
    // Applies only on a real change; the condition itself comes from setFilterFromRows.
    if (state_.filterActive == on) return;
    state_.filterActive = on;
    apply();
}

void GridServices::setColumnSum(int column, bool on) {
    pullColumns();
    // at() throws std::out_of_range for a column past the state's copies.
    state_.columns.at(column).calcSum = on;
    if (on) {
        CalcSums(host_, state_, ui_);
    } else {
        bool any = false;
        for (const ServiceColumn& c : state_.columns)
            any = any || c.calcSum;
        // Turning one sum off hides the sum line only when no other column still sums.
        state_.sumLine = any;
    }
    pushColumns();
}

bool GridServices::find(const std::vector<std::pair<int, std::string>>& columnValues,
                        unsigned options, bool fromFirst, bool newSearch) {
    std::vector<std::string> names, values;
    std::vector<bool> whole;
    for (const auto& [col, value] : columnValues) {
        GridColumn& c = grid_.column(col);
        std::string v = value;
        // Pick-list values arrive as 1-based positions and are searched by the item's store value.
        // A bad position ends the search as not found before any progress is shown.
        if (c.columnType == ColumnType::PickList) {
            int pos = std::atoi(value.c_str());
            if (pos < 1 || pos > c.pickList.size()) return false;
            v = c.pickList.at(pos - 1).storeValue;
        }
        names.push_back(c.fieldName.toStdString());
        values.push_back(v);
        // Pick-list columns always compare the whole value.
        whole.push_back(c.columnType == ColumnType::PickList);
    }
    ui_.ShowProgress("Поиск ...");
    struct Close {
        ServiceUi& ui;
        ~Close() { ui.CloseProgress(); }
    } close{ui_};
    return findRecord(*grid_.dataSet(), names, options, fromFirst, newSearch, values,
                      grid_.visibleRowCount(), whole);
}

int GridServices::runModal(QDialog& d) const {
    // Tests can set runModal_ to avoid a blocking exec.
    return runModal_ ? runModal_(d) : d.exec();
}

void GridServices::showSortWindow() {
    bool any = false;
    for (int i = 0; i < grid_.columnCount(); ++i)
        any = any || grid_.column(i).activeSort;
    // With no sortable column, no sort window opens.
    if (!any) return;
    TfGridSort d(*this, grid_.window());
    runModal(d);
}

void GridServices::showFilterWindow() {
    // With no filterable column, no filter window opens.
    if (rows_.empty()) return;
    // Made once and attached to the grid; later calls reuse it and only refresh its buttons.
    if (!grid_.serviceWindow(DBGridEx::ServiceWindow::Filter))
        grid_.attachServiceWindow(DBGridEx::ServiceWindow::Filter, new TfMultiFilter(*this));
    static_cast<TfMultiFilter*>(grid_.serviceWindow(DBGridEx::ServiceWindow::Filter))
        ->updateActions();
    grid_.showServiceWindow(DBGridEx::ServiceWindow::Filter);
}

void GridServices::showFindWindow() {
    bool any = false;
    for (int i = 0; i < grid_.columnCount(); ++i)
        any = any || grid_.column(i).activeFind;
    if (!any) return;
    if (!grid_.serviceWindow(DBGridEx::ServiceWindow::Find))
        grid_.attachServiceWindow(DBGridEx::ServiceWindow::Find, new TfSinglFind(*this));
    grid_.showServiceWindow(DBGridEx::ServiceWindow::Find);
}

void GridServices::showFieldsSetup() {
    TfDBGridFieldsSetup d(grid_, runModal_, grid_.window());
    runModal(d);
}

void GridServices::exportToSylkAs() {
    // The default name is the grid title, or "Export" when there is none, plus ".slk".
    const QString def = (grid_.title().isEmpty() ? QStringLiteral("Export") : grid_.title()) +
                        QStringLiteral(".slk");
    const QString name =
        chooseSylk_ ? chooseSylk_(def)
                    : QFileDialog::getSaveFileName(grid_.window(), QString(), def,
                                                   QStringLiteral("Symbolic Link (*.slk)"));
    // An empty name means the choice was cancelled.
    if (name.isEmpty()) return;
    exportToSylk(name, true);
}

std::vector<SylkColumn> sylkColumns(DBGridEx& g) {
    std::vector<SylkColumn> cols;
    for (int i = 0; i < g.columnCount(); ++i) {
        GridColumn& c = g.column(i);
        // Only visible columns are exported, in grid order.
        if (!c.visible()) continue;
        SylkColumn s;
        for (const QString& line : c.title.caption)
            s.caption.push_back(line.toStdString());
        s.width = c.width();
        s.field = c.field();
        if (c.columnType == ColumnType::PickList) s.pickList = &c.pickList;
        cols.push_back(std::move(s));
    }
    return cols;
}

std::vector<PrintColumn> printColumns(DBGridEx& g) {
    std::vector<PrintColumn> cols;
    for (int i = 0; i < g.columnCount(); ++i) {
        GridColumn& c = g.column(i);
        if (!c.visible()) continue;
        PrintColumn p;
        for (const QString& line : c.title.caption)
            p.caption.push_back(line.toStdString());
        p.width = c.width();
        p.field = c.field();
        if (c.columnType == ColumnType::PickList) p.pickList = &c.pickList;
        // Right alignment wins over centre; anything else prints left.
        p.align = (c.alignment & Qt::AlignRight)     ? PrintColumn::Align::Right
                  : (c.alignment & Qt::AlignHCenter) ? PrintColumn::Align::Center
                                                     : PrintColumn::Align::Left;
        cols.push_back(std::move(p));
    }
    return cols;
}

void GridServices::exportToSylk(const QString& fileName, bool showProgress) {
    data::DataSet* ds = grid_.dataSet();
    if (!ds || !ds->isOpen()) return;
    if (showProgress)
        ui_.ShowProgress("Производится экспорт данных в файл: " + fileName.toStdString());
    struct Close {
        ServiceUi& ui;
        bool on;
        // Closes the progress only when this call showed it.
        ~Close() {
            if (on) ui.CloseProgress();
        }
    } close{ui_, showProgress};
    Pump pump;
    try {
        ExportToSylk(*ds, sylkColumns(grid_), fileName.toStdString(), [&](int) {
            // The walk's step callback pumps events only when progress is shown.
            if (showProgress) pump();
        });
    } catch (const std::exception& e) {
        // An export error is reported to the user, not passed on.
        ui_.ShowError(e.what());
    }
}

void GridServices::printData() {
    data::DataSet* ds = grid_.dataSet();
    if (!ds || !reports_) return;
    // A missing library is said by the factory; registration errors go to the error reporter.
    std::unique_ptr<ReportServer> server = reports_->create();
    if (!server) return;
    const std::string key =
        QApplication::applicationFilePath().toStdString() + "\\" + grid_.objectName().toStdString();
    PrintData(*server, *ds, printColumns(grid_), grid_.title().toStdString(), key, ui_);
}

}  // namespace zentra::grid
