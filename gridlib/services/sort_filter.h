// The grid's SQL-level sort, filter and column sums over its host's select text: the host gives
// and takes the text with its bound values, the services rewrite it and reopen the data set.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataset.h"
#include "filter_text.h"
#include "grid_sql.h"

namespace zentra::db {
class Database;
}
namespace zentra::data {
class SqlDataSet;
}

namespace zentra::grid {

// The host's part (the grid's OnGetSQLText, OnSetSQLText and OnCalcSum).
class GridSqlHost {
  public:
    virtual ~GridSqlHost() = default;
    // The text the data set is open with (including the grid's own sort and filter) and the
    // values bound to its placeholders.
    virtual std::string GetSQLText(BoundValues& values) = 0;
    // Puts the text and its values into the closed data set.
    virtual void SetSQLText(const std::string& text, const BoundValues& values) = 0;
    // Opens the aggregate query with the values and returns it open; the caller closes it.
    virtual data::DataSet* CalcSum(const std::string& sql, const BoundValues& values) = 0;
};

// How the services speak to the user: boxes in windows, standard error in tools, recorders in
// tests.
class ServiceUi {
  public:
    virtual ~ServiceUi() = default;
    virtual void ShowError(const std::string& text) = 0;
    virtual void ShowProgress(const std::string&) {}
    virtual void CloseProgress() {}
};

// A column of the grid as sort, filter and sums see it.
struct ServiceColumn {
    std::string fieldName;
    std::string fieldNameSQL;
    int sortOrder = -1;
    bool sortTopToBottom = true;
    bool calcSum = false;
    double sumValue = 0;
};

// The switches and the condition of one grid.
struct SortFilterState {
    std::vector<ServiceColumn> columns;
    bool sorted = false;
    BoundFilter filter;  // the condition set by the filter window
    bool filterActive = false;
    bool sumLine = false;
    std::string appliedFilterText;  // the grid's condition in the open text, empty when none
};

// Rewrites the host's text for the state and reopens the data set. On failure shows the error,
// switches sort and filter off and reopens the text it had before without the grid's sort and
// filter, so the switches always describe the open text. Sums are recomputed in every case.
// Returns false after a failure.
bool ApplySortAndFilter(data::DataSet& ds, GridSqlHost& host, SortFilterState& state, ServiceUi& ui,
                        const std::function<void()>& clearMarks = {});

// Sorts by one column only (the current one), in the direction given.
bool SortByColumn(data::DataSet& ds, GridSqlHost& host, SortFilterState& state, ServiceUi& ui,
                  int column, bool topToBottom);

// The sort window's toggle of one listed column: an unsorted column (order <= 0) joins the sort
// last; a sorted one leaves it (-1) and the columns after it move up, so the positions stay
// 1..n without gaps.
void ToggleSortPosition(std::vector<int>& orders, size_t index);

// Recomputes the sums of the columns with calcSum through one aggregate query; on error shows
// it with the query and keeps what was computed. Returns whether a sum line is shown.
bool CalcSums(GridSqlHost& host, SortFilterState& state, ServiceUi& ui);

// A host over an SQL data set: it keeps the statement's own parameters and the grid's values.
class SqlDataSetHost : public GridSqlHost {
  public:
    SqlDataSetHost(db::Database& db, data::SqlDataSet& ds);
    ~SqlDataSetHost() override;
    // A parameter of the host's own statement, kept for the aggregate queries too.
    void setParam(const std::string& name, data::Value v);
    std::string GetSQLText(BoundValues& values) override;
    void SetSQLText(const std::string& text, const BoundValues& values) override;
    data::DataSet* CalcSum(const std::string& sql, const BoundValues& values) override;

  private:
    db::Database& db_;
    data::SqlDataSet& ds_;
    BoundValues own_, grid_;
    std::unique_ptr<data::SqlDataSet> sums_;
};

}  // namespace zentra::grid
