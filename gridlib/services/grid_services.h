// The services of one grid: its columns' sort, filter and sum settings kept in step with the
// plain service state, and the operations the grid's menus, keys and windows run.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "sort_filter.h"
#include "sql_dataset.h"

namespace zentra::grid {

class DBGridEx;

class GridServices {
  public:
    GridServices(DBGridEx& grid, GridSqlHost& host, ServiceUi& ui);

    bool sorted() const { return state_.sorted; }
    bool filterActive() const { return state_.filterActive; }
    // Switches the SQL sort by the columns' sort orders; re-runs the query when it changes.
    void setSorted(bool on);
    void sortByColumn(int column, bool topToBottom);
    // The filter rows, one per column with activeFilter, in column order (kept between uses).
    std::vector<FilterRow>& filterRows() { return rows_; }
    // Builds the condition from the rows (may throw EUserException) without switching.
    void setFilterFromRows();
    void setFilterActive(bool on);
    void setColumnSum(int column, bool on);
    // Finds the next record whose named columns match the values; pick-list values are item
    // positions counted from 1 and match the item's stored value whole.
    bool find(const std::vector<std::pair<int, std::string>>& columnValues, unsigned options,
              bool fromFirst, bool newSearch);
    const SortFilterState& state() const { return state_; }

  private:
    void pullColumns();
    void pushColumns();
    void apply();

    DBGridEx& grid_;
    GridSqlHost& host_;
    ServiceUi& ui_;
    SortFilterState state_;
    std::vector<FilterRow> rows_;
    std::vector<int> rowColumn_;
};

}  // namespace zentra::grid
