// Quick table reports of the client's lists: any data set the windows show (products, basket,
// orders) goes to the report object's quick-report members as a handle of the automation
// layer's registry, never as a pointer. DataSetSource is that handle's adapter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kv_object.h"
#include "kv_quick_sources.h"

namespace zentra::data {
class DataSet;
}

namespace zentra::orders {

// A data set as the report object reads it; registered under a handle for its lifetime.
class DataSetSource {
  public:
    explicit DataSetSource(data::DataSet& ds);
    ~DataSetSource();
    DataSetSource(const DataSetSource&) = delete;
    DataSetSource& operator=(const DataSetSource&) = delete;
    int32_t handle() const { return handle_; }

  private:
    static DataSetSource* Self(void* s) { return static_cast<DataSetSource*>(s); }
    // Runs a data set operation; a failure is kept for last_error and answered as 1.
    template <typename F>
    int guarded(F&& f);

    data::DataSet& ds_;
    KvDataSetSource source_{};
    int32_t handle_ = 0;
    std::string text_, error_;
};

// One printed column: its title, the data set's field, the width in report units, and its
// pick list (stored value, shown text).
struct QuickPrintColumn {
    std::string title;
    std::string field;
    int width = 70;
    std::vector<std::pair<std::string, std::string>> pickList;
};

// What a quick report is asked for (UTF-8). An empty result file shows the report window;
// a named one writes the report there without a window.
struct QuickPrintRequest {
    std::string title;
    std::string fontName;
    int fontSize = 0;
    int orientation = 0;
    std::string resultFile;
};

// Prints the data set as a quick table report on a created report object. Member failures
// throw kvauto::Error; build errors are the object's own message box.
void quickPrintDataSet(kvauto::Object& report, data::DataSet& ds,
                       const std::vector<QuickPrintColumn>& columns,
                       const QuickPrintRequest& request);

// The columns of the fields the data set shows, with their labels, a width from their size.
std::vector<QuickPrintColumn> visibleColumns(const data::DataSet& ds);

}  // namespace zentra::orders
