// The services of one grid: its columns' sort, filter and sum settings kept in step with the
// plain service state, the operations its menus, keys and windows run, and the windows
// themselves (sort, filter, find, fields setup, column title).
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbgrid_ex.h"
#include "report_server.h"
#include "sort_filter.h"
#include "sylk_export.h"

class QDialog;

namespace zentra::grid {

class ReportServerFactory;

class GridServices : public GridServiceHooks, private data::DataLink {
  public:
    // Attaches itself to the grid (menus and keys reach it) until destroyed. `reports` makes
    // the report server for printing; null: printing is not offered.
    GridServices(DBGridEx& grid, GridSqlHost& host, ServiceUi& ui,
                 ReportServerFactory* reports = nullptr);
    ~GridServices() override;
    GridServices(const GridServices&) = delete;
    GridServices& operator=(const GridServices&) = delete;

    DBGridEx& grid() { return grid_; }
    ServiceUi& ui() { return ui_; }

    // GridServiceHooks.
    bool sorted() const override { return state_.sorted; }
    bool filterActive() const override { return state_.filterActive; }
    bool canPrint() override;
    void run(ServiceCommand command, bool checked) override;

    // Switches the SQL sort by the columns' sort orders; re-runs the query when it changes.
    void setSorted(bool on);
    // Sorts by the column only; Alt+F5 passes the direction that flips the current one.
    void sortByColumn(int column, bool topToBottom);
    // The direction Alt+F5 sorts the current column in: descending when it already is the
    // one ascending sort, else ascending.
    bool nextTopToBottom(int column) const;
    // The filter rows, one per column with activeFilter, in column order (kept between uses).
    std::vector<FilterRow>& filterRows() { return rows_; }
    // The grid column of a filter row (kept when columns move).
    GridColumn& filterRowColumn(size_t row) const { return *rowColumn_.at(row); }
    // Builds the condition from the rows (may throw EUserException) without switching.
    void setFilterFromRows();
    void setFilterActive(bool on);
    // Switches the column's sum and recomputes the sums (the sum line shows while any column
    // is summed).
    void setColumnSum(int column, bool on);
    // Finds the next record whose named columns match the values; pick-list values are item
    // positions counted from 1 and match the item's stored value whole.
    bool find(const std::vector<std::pair<int, std::string>>& columnValues, unsigned options,
              bool fromFirst, bool newSearch);
    const SortFilterState& state() const { return state_; }

    // How modal windows run: exec() by default; tests drive the window instead.
    using ModalRunner = std::function<int(QDialog&)>;
    void setModalRunner(ModalRunner r) { runModal_ = std::move(r); }
    // The file the SYLK export writes, asked with the default name; empty: cancelled.
    using FileChooser = std::function<QString(const QString& defaultName)>;
    void setSylkFileChooser(FileChooser f) { chooseSylk_ = std::move(f); }

    void showSortWindow();
    void showFilterWindow();
    void showFindWindow();
    void showFieldsSetup();
    void exportToSylkAs();
    void exportToSylk(const QString& fileName, bool showProgress);
    void printData();
    int runModal(QDialog& d) const;

  private:
    void pullColumns();
    void pushColumns();
    void apply();
    void activeChanged(data::DataSet&) override;

    DBGridEx& grid_;
    GridSqlHost& host_;
    ServiceUi& ui_;
    ReportServerFactory* reports_;
    SortFilterState state_;
    std::vector<FilterRow> rows_;
    std::vector<GridColumn*> rowColumn_;
    data::DataSet* linked_ = nullptr;
    bool busy_ = false;  // reopening through the services: sums come with it
    int canPrint_ = -1;  // unknown until first asked
    ModalRunner runModal_;
    FileChooser chooseSylk_;
};

// The caption of a column as the service windows name it: the title lines joined with commas.
QString serviceCaption(const GridColumn& c);
// The grid's visible columns as the SYLK export and the print-out take them.
std::vector<SylkColumn> sylkColumns(DBGridEx& g);
std::vector<PrintColumn> printColumns(DBGridEx& g);

}  // namespace zentra::grid
