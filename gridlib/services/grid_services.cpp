#include "grid_services.h"

#include "dbgrid_ex.h"
#include "record_search.h"

namespace zentra::grid {

GridServices::GridServices(DBGridEx& grid, GridSqlHost& host, ServiceUi& ui)
    : grid_(grid), host_(host), ui_(ui) {
    for (int i = 0; i < grid_.columnCount(); ++i) {
        GridColumn& c = grid_.column(i);
        if (!c.activeFilter) continue;
        FilterRow row;
        row.column.fieldName = c.fieldName.toStdString();
        row.column.fieldNameSQL = c.fieldNameSQL.toStdString();
        row.column.caption = c.captionText().toStdString();
        int f = c.field();
        if (f >= 0 && grid_.dataSet()) row.column.kind = grid_.dataSet()->field(f).kind;
        if (c.columnType == ColumnType::PickList) row.column.pickList = &c.pickList;
        rows_.push_back(row);
        rowColumn_.push_back(i);
    }
    pullColumns();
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

// Copies what the services changed back into the columns.
void GridServices::pushColumns() {
    for (int i = 0; i < grid_.columnCount() && i < static_cast<int>(state_.columns.size()); ++i) {
        GridColumn& c = grid_.column(i);
        c.sortOrder = state_.columns[i].sortOrder;
        c.sortTopToBottom = state_.columns[i].sortTopToBottom;
        c.calcSum = state_.columns[i].calcSum;
        c.sumValue = state_.columns[i].sumValue;
    }
    grid_.update();
}

void GridServices::apply() {
    pullColumns();
    ApplySortAndFilter(*grid_.dataSet(), host_, state_, ui_, [this] { grid_.marks().clear(); });
    pushColumns();
}

void GridServices::setSorted(bool on) {
    if (state_.sorted == on) return;
    state_.sorted = on;
    apply();
}

void GridServices::sortByColumn(int column, bool topToBottom) {
    pullColumns();
    SortByColumn(*grid_.dataSet(), host_, state_, ui_, column, topToBottom);
    pushColumns();
}

void GridServices::setFilterFromRows() {
    state_.filter = BuildFilterText(rows_, grid_.dataSet()->formatSettings());
}

void GridServices::setFilterActive(bool on) {
    if (state_.filterActive == on) return;
    state_.filterActive = on;
    apply();
}

void GridServices::setColumnSum(int column, bool on) {
    pullColumns();
    state_.columns.at(column).calcSum = on;
    if (on) CalcSums(host_, state_, ui_);
    pushColumns();
}

bool GridServices::find(const std::vector<std::pair<int, std::string>>& columnValues,
                        unsigned options, bool fromFirst, bool newSearch) {
    std::vector<std::string> names, values;
    std::vector<bool> whole;
    for (const auto& [col, value] : columnValues) {
        GridColumn& c = grid_.column(col);
        std::string v = value;
        if (c.columnType == ColumnType::PickList) {
            int pos = std::atoi(value.c_str());
            if (pos < 1 || pos > c.pickList.size()) return false;
            v = c.pickList.at(pos - 1).storeValue;
        }
        names.push_back(c.fieldName.toStdString());
        values.push_back(v);
        whole.push_back(c.columnType == ColumnType::PickList);
    }
    return findRecord(*grid_.dataSet(), names, options, fromFirst, newSearch, values,
                      grid_.visibleRowCount(), whole);
}

}  // namespace zentra::grid
