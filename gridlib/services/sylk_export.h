// Export of a grid's visible columns to a SYLK file (".slk"): cp1251 text, CR LF line ends,
// written to a temporary file and renamed into place.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dataset.h"

namespace zentra::grid {

class PickList;

// One visible column of the export.
struct SylkColumn {
    std::vector<std::string> caption;    // title lines (UTF-8)
    int width = 64;                      // pixels
    int field = -1;                      // data set field, -1 when none
    const PickList* pickList = nullptr;  // set for pick-list columns
};

// The whole file's text (UTF-8, before the code page) for the data set from its first record;
// `progress` is called now and then with the row written.
std::string SylkText(data::DataSet& ds, const std::vector<SylkColumn>& columns,
                     const std::function<void(int)>& progress = {});

// Writes SylkText to `fileName` in cp1251 through a temporary file; the data set's position
// and controls are restored. Throws on a character cp1251 cannot hold or a write failure,
// leaving any earlier file untouched.
void ExportToSylk(data::DataSet& ds, const std::vector<SylkColumn>& columns,
                  const std::string& fileName, const std::function<void(int)>& progress = {});

}  // namespace zentra::grid
