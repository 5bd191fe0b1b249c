/*
 * Rewrites the host's select text for the grid's sort and filter and recomputes column sums.
 * ApplySortAndFilter reads the text and bound values from the host, rewrites them from a
 * GridRewrite built out of the state, and reopens the data set; on failure it falls back to the
 * text without the grid's parts. CalcSums wraps the open text in an aggregate query run through
 * the host. SqlDataSetHost keeps the statement's own parameters apart from the GRIDF_ values, so
 * each rewrite replaces the grid's values.
 */
#include "sort_filter.h"

#include <cassert>

#include "sql_dataset.h"
#include "sql_parser.h"

namespace zentra::grid {

namespace {

// Disables the data set's controls and shows progress for the length of a scope.
class BusyScope {
  public:
    BusyScope(data::DataSet& ds, ServiceUi& ui, const std::string& message) : ds_(ds), ui_(ui) {
        ds_.disableControls();
        ui_.ShowProgress(message);
    }
    ~BusyScope() {
        ui_.CloseProgress();
        ds_.enableControls();
    }

  private:
    data::DataSet& ds_;
    ServiceUi& ui_;
};

bool isGridValue(const std::string& name) {
    // A prefix test: rfind starting at position 0 matches only at the start.
    return name.rfind("GRIDF_", 0) == 0;
}

// The host's values without those of the grid's filter.
BoundValues withoutGridValues(BoundValues v) {
    for (auto it = v.begin(); it != v.end();)
        it = isGridValue(it->first) ? v.erase(it) : std::next(it);
    return v;
}

sql::GridRewrite rewriteOf(const SortFilterState& s) {
    sql::GridRewrite g;
    for (const ServiceColumn& c : s.columns)
        g.columns.push_back({c.fieldName, c.sortOrder, c.sortTopToBottom});
    g.sorted = s.sorted;
    g.filterText = s.filter.text;
    // An active filter with empty text adds no condition.
    g.filterOn = s.filterActive && !s.filter.text.empty();
    // The condition applied earlier, so the rewrite can find and replace it in the open text.
    g.previousFilterText = s.appliedFilterText;
    return g;
}

}  // namespace

bool ApplySortAndFilter(data::DataSet& ds, GridSqlHost& host, SortFilterState& state, ServiceUi& ui,
                        const std::function<void()>& clearMarks) {
    bool ok = true;
    {
        BusyScope busy(ds, ui,
                       state.sorted || state.filterActive
                           ? "Выполняется сортировка или фильтрация данных..."
                           : "Выполняется отключение сортировки или  фильтации данных...");
        BoundValues before;
        const std::string previous = host.GetSQLText(before);
        std::string rewritten;
        try {
            rewritten = sql::RewriteForGrid(previous, rewriteOf(state));
            // Earlier GRIDF_ values are dropped and only the active filter's are added, so
            // switching the filter off leaves no stale values.
            BoundValues values = withoutGridValues(before);
            if (state.filterActive)
                for (const auto& [n, v] : state.filter.values)
                    values[n] = v;
            if (clearMarks) clearMarks();
            ds.close();
            host.SetSQLText(rewritten, values);
            // Set before open; if open throws, the catch clears it again.
            state.appliedFilterText = state.filterActive ? state.filter.text : std::string();
            ds.open();
        } catch (const std::exception& e) {
            ok = false;
            ui.ShowError("Ошибка изменеия запроса при фильтрации или сортировке.\r\nЗапрос:\r\n" +
                         (rewritten.empty() ? previous : rewritten) +
                         "\r\nТекст ошибки:" + e.what());
            state.sorted = false;
            state.filterActive = false;
            // Back to the previous text without the grid's sort and filter, so that the
            // switches, now off, describe what is open.
            std::string restored = previous;
            try {
                // A second rewrite with both switches now off; a ParseError here leaves the
                // previous text unchanged.
                restored = sql::RewriteForGrid(previous, rewriteOf(state));
            } catch (const zentra::sql::ParseError&) {
            }
            ds.close();
            host.SetSQLText(restored, withoutGridValues(before));
            state.appliedFilterText.clear();
            ds.open();
        }
    }
    CalcSums(host, state, ui);
    return ok;
}

bool SortByColumn(data::DataSet& ds, GridSqlHost& host, SortFilterState& state, ServiceUi& ui,
                  int column, bool topToBottom) {
    assert(column >= 0 && column < static_cast<int>(state.columns.size()));
    // An existing sort is first switched off and applied, and a failure there stops with the sort
    // off.
    if (state.sorted) {
        state.sorted = false;
        if (!ApplySortAndFilter(ds, host, state, ui)) return false;
    }
    for (ServiceColumn& c : state.columns)
        c.sortOrder = -1;
    // For example, column 2 ascending gives order -1 on every column except column 2, which gets 1
    // with direction true.
    state.columns[column].sortOrder = 1;
    state.columns[column].sortTopToBottom = topToBottom;
    state.sorted = true;
    return ApplySortAndFilter(ds, host, state, ui);
}

void ToggleSortPosition(std::vector<int>& orders, size_t index) {
    assert(index < orders.size());
    const int was = orders[index];
    // For example, orders {-1,1,2,0}: toggling index 0 counts 2 sorted columns and sets it to 3;
    // toggling index 1 then sets it to -1 and moves 2 and 3 down to 1 and 2.
    if (was <= 0) {
        int sorted = 0;
        for (int o : orders)
            sorted += o > 0 ? 1 : 0;
        orders[index] = sorted + 1;
        return;
    }
    orders[index] = -1;
    for (int& o : orders)
        if (o > was) --o;
}

bool CalcSums(GridSqlHost& host, SortFilterState& state, ServiceUi& ui) {
    std::string list;
    // Summed columns are zeroed first, so a failed query leaves 0 for the sums not yet read.
    state.sumLine = false;
    for (ServiceColumn& c : state.columns) {
        if (!c.calcSum) continue;
        c.sumValue = 0;
        if (!list.empty()) list += ", ";
        // The SQL expression is aliased with the plain field name, so the result is read back by
        // name, for example SUM(t.PRICE) as PRICE.
        list += "SUM(" + (c.fieldNameSQL.empty() ? c.fieldName : c.fieldNameSQL) + ") as " +
                c.fieldName;
        state.sumLine = true;
    }
    if (!state.sumLine) return false;
    std::string query;
    try {
        BoundValues values;
        // Set first so the error message shows something even when reading or wrapping the host's
        // text throws.
        query = "SELECT " + list;
        query = sql::AggregateQuery(host.GetSQLText(values), list);
        data::DataSet* sums = host.CalcSum(query, values);
        // A host without a sums data set leaves every sum at 0 but still reports the sum line.
        if (!sums) return true;
        for (ServiceColumn& c : state.columns) {
            if (!c.calcSum) continue;
            const data::Value& v = sums->value(c.fieldName);
            c.sumValue = v.isNull() ? 0 : v.toDouble();
        }
        sums->close();
    } catch (const std::exception& e) {
        ui.ShowError(std::string(e.what()) + "\r" + query);
    }
    return true;
}

SqlDataSetHost::SqlDataSetHost(db::Database& db, data::SqlDataSet& ds) : db_(db), ds_(ds) {}

SqlDataSetHost::~SqlDataSetHost() = default;

void SqlDataSetHost::setParam(const std::string& name, data::Value v) {
    // Kept in own_ so GetSQLText also hands it to the aggregate query.
    own_[name] = v;
    ds_.setParam(name, std::move(v));
}

std::string SqlDataSetHost::GetSQLText(BoundValues& values) {
    // Own parameters first; a grid value with the same name overrides them.
    values = own_;
    for (const auto& [n, v] : grid_)
        values[n] = v;
    return ds_.selectSql();
}

void SqlDataSetHost::SetSQLText(const std::string& text, const BoundValues& values) {
    ds_.setSelectSql(text);
    // Only GRIDF_ names are remembered as the grid's values, but every value is bound to the data
    // set.
    grid_.clear();
    for (const auto& [n, v] : values) {
        if (isGridValue(n)) grid_[n] = v;
        ds_.setParam(n, v);
    }
}

data::DataSet* SqlDataSetHost::CalcSum(const std::string& sql, const BoundValues& values) {
    // Each call replaces and destroys the previous sums data set; the returned pointer stays valid
    // until the next CalcSum or the host's destruction.
    sums_ = std::make_unique<data::SqlDataSet>(db_);
    sums_->setSelectSql(sql);
    for (const auto& [n, v] : values)
        sums_->setParam(n, v);
    sums_->open();
    return sums_.get();
}

}  // namespace zentra::grid
