// The type information of the report generator's automation class: the library, the class,
// its dispatch interface with every member, dispatch id, kind, parameter types and help
// string, the events interface and the DataType enumeration. The GUIDs were chosen once and
// never change (docs/automation.md lists them).
#pragma once

#include "kvauto.h"

namespace kelvo::automation {

inline constexpr const char* kProgId = "KelvoReport.GenerateReport";
inline constexpr const char* kClassDescription = "Класс формирующий отчет";

const KvTypeInfo& GenerateReportTypeInfo();

// Dispatch ids of IGenerateReport, then the cell-report members, then the headless members.
enum DispId : int32_t {
    kFileName = 1,
    kExecute = 2,
    kEditResult = 3,
    kRunTimeLibPath = 4,
    kAddVariable = 5,
    kRptCreate = 6,
    kRptSetDataSet = 7,
    kRptSetTitle = 8,
    kRptAddColumn = 9,
    kRptAddPickListItem = 10,
    kDeleteAfterBuild = 11,
    kFontName = 12,
    kFontSize = 13,
    kPageOrientation = 14,
    kRptTreeViewCreate = 201,
    kAutoPrint = 202,
    kQRCreate = 301,
    kQRSetCellData = 302,
    kQRShowModal = 303,
    kQRFree = 304,
    kResultFileName = 1001,
    kPrinterName = 1002,
    kRptOpenCsv = 1003,
    kRptOpenTree = 1004,
    kRptFreeSource = 1005,
    kRptLastError = 1006,
    kRptDefaultFileName = 1007,
};

}  // namespace kelvo::automation
