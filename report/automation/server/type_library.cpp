// The static type information table of KelvoReport.GenerateReport.
#include "type_library.h"

namespace kelvo::automation {
namespace {

// The library's GUID. The four GUIDs below are constants and must stay as written, since kInfo
// hands them out as the identities of the library, the class and its two interfaces.
constexpr KvGuid kLibId = {
    0x6B1E2C40, 0x5A7D, 0x4E21, {0x9C, 0x3B, 0x1F, 0x2A, 0x3D, 0x4E, 0x5F, 0x60}};
// Identifies IGenerateReport, the dispatch interface whose members kMembers lists.
constexpr KvGuid kIid = {
    0x6B1E2C41, 0x5A7D, 0x4E21, {0x9C, 0x3B, 0x1F, 0x2A, 0x3D, 0x4E, 0x5F, 0x60}};
// Identifies IGenerateReportEvents; this file gives no members for it.
constexpr KvGuid kEventsIid = {
    0x6B1E2C42, 0x5A7D, 0x4E21, {0x9C, 0x3B, 0x1F, 0x2A, 0x3D, 0x4E, 0x5F, 0x60}};
// The class GUID, paired in kInfo with the class name "GenerateReport".
constexpr KvGuid kClsid = {
    0x6B1E2C43, 0x5A7D, 0x4E21, {0x9C, 0x3B, 0x1F, 0x2A, 0x3D, 0x4E, 0x5F, 0x60}};

// Each parameter array is reached only through a pointer in kMembers, which states its length
// separately: AddVariable's row says 3, so adding or removing a parameter here means changing that
// count too. DataType's last field names the "DataType" enumeration declared in kEnums.
const KvParamInfo kAddVariableParams[] = {{"Name", KV_VT_STR, 0, nullptr},
                                          {"Value", KV_VT_VARIANT, 0, nullptr},
                                          {"DataType", KV_VT_I4, 0, "DataType"}};
// EditResult's one argument: the file to open.
const KvParamInfo kEditResultParams[] = {{"FileName", KV_VT_STR, 0, nullptr}};
// An I4 handle, the kind Rpt_OpenCsv returns according to its help string.
const KvParamInfo kSetDataSet[] = {{"DataSet", KV_VT_I4, 0, nullptr}};
const KvParamInfo kSetTitle[] = {{"Title", KV_VT_STR, 0, nullptr}};
const KvParamInfo kAddColumn[] = {{"Title", KV_VT_STR, 0, nullptr},
                                  {"FieldName", KV_VT_STR, 0, nullptr},
                                  {"Width", KV_VT_I4, 0, nullptr}};
const KvParamInfo kAddPickListItem[] = {{"ColumnIndex", KV_VT_I4, 0, nullptr},
                                        {"StoreValue", KV_VT_STR, 0, nullptr},
                                        {"ShowValue", KV_VT_STR, 0, nullptr}};
// Rpt_TreeViewCreate also takes an I4 handle, the kind Rpt_OpenTree returns according to its help
// string.
const KvParamInfo kTreeView[] = {{"TreeView", KV_VT_I4, 0, nullptr}};
const KvParamInfo kQRCreateParams[] = {{"Title", KV_VT_STR, 0, nullptr},
                                       {"Key", KV_VT_STR, 0, nullptr},
                                       {"FontName", KV_VT_STR, 0, nullptr},
                                       {"FontSize", KV_VT_I4, 0, nullptr}};
// Row and Text carry KV_PARAM_BYREF. The tests call QRSetCellData both with Variant::Ref values
// and with plain values.
const KvParamInfo kQRSetCellDataParams[] = {{"Col", KV_VT_I4, 0, nullptr},
                                            {"Row", KV_VT_I4, KV_PARAM_BYREF, nullptr},
                                            {"Text", KV_VT_STR, KV_PARAM_BYREF, nullptr},
                                            {"Format", KV_VT_STR, 0, nullptr}};
const KvParamInfo kQRShowModalParams[] = {{"Mode", KV_VT_I4, 0, nullptr}};
// Shared by Rpt_OpenCsv and Rpt_OpenTree; each takes one file name.
const KvParamInfo kOpenSourceParams[] = {{"FileName", KV_VT_STR, 0, nullptr}};
// Rpt_FreeSource takes a handle returned by either opener.
const KvParamInfo kFreeSourceParams[] = {{"Handle", KV_VT_I4, 0, nullptr}};

// Short aliases that keep each kMembers row compact: M marks a method, P a property.
constexpr uint16_t M = KV_KIND_METHOD, P = KV_KIND_PROPERTY;

// Interface order of IGenerateReport, then the members this server adds.
const KvMemberInfo kMembers[] = {
    {kFileName, "FileName", P, KV_VT_STR, 0, nullptr, "Путь+имя файла отчета"},
    {kExecute, "Execute", M, KV_VT_EMPTY, 0, nullptr, "Запуск формирования отчета"},
    {kRunTimeLibPath, "RunTimeLibPath", P, KV_VT_STR, 0, nullptr, "Путь до библиотеки RunTime "},
    {kAddVariable, "AddVariable", M, KV_VT_EMPTY, 3, kAddVariableParams,
     "Добавить переменную в отчет"},
    {kEditResult, "EditResult", M, KV_VT_EMPTY, 1, kEditResultParams, nullptr},
    {kRptCreate, "Rpt_Create", M, KV_VT_EMPTY, 0, nullptr, nullptr},
    {kRptSetDataSet, "Rpt_SetDataSet", M, KV_VT_EMPTY, 1, kSetDataSet, nullptr},
    {kRptSetTitle, "Rpt_SetTitle", M, KV_VT_EMPTY, 1, kSetTitle, nullptr},
    {kRptAddColumn, "Rpt_AddColumn", M, KV_VT_EMPTY, 3, kAddColumn, nullptr},
    {kRptAddPickListItem, "Rpt_AddPickListItem", M, KV_VT_EMPTY, 3, kAddPickListItem, nullptr},
    {kDeleteAfterBuild, "DeleteAfterBuild", P, KV_VT_I4, 0, nullptr, nullptr},
    {kFontName, "FontName", P, KV_VT_STR, 0, nullptr, nullptr},
    {kFontSize, "FontSize", P, KV_VT_I4, 0, nullptr, nullptr},
    {kPageOrientation, "PageOrientation", P, KV_VT_I4, 0, nullptr, nullptr},
    {kRptTreeViewCreate, "Rpt_TreeViewCreate", M, KV_VT_EMPTY, 1, kTreeView, nullptr},
    {kAutoPrint, "AutoPrint", P, KV_VT_BOOL, 0, nullptr, nullptr},
    {kQRCreate, "QRCreate", M, KV_VT_EMPTY, 4, kQRCreateParams, "Создать отчет по ячейкам"},
    {kQRSetCellData, "QRSetCellData", M, KV_VT_EMPTY, 4, kQRSetCellDataParams,
     "Текст и формат ячейки отчета по ячейкам"},
    {kQRShowModal, "QRShowModal", M, KV_VT_EMPTY, 1, kQRShowModalParams,
     "Показать отчет по ячейкам (без окна: записать в ResultFileName)"},
    {kQRFree, "QRFree", M, KV_VT_EMPTY, 0, nullptr, "Освободить отчет по ячейкам"},
    {kResultFileName, "ResultFileName", P, KV_VT_STR, 0, nullptr,
     "Файл результата: Execute формирует отчет без окна и записывает его по расширению"},
    {kPrinterName, "PrinterName", P, KV_VT_STR, 0, nullptr,
     "Принтер или \"pdf:путь\" для печати без диалога"},
    {kRptOpenCsv, "Rpt_OpenCsv", M, KV_VT_I4, 1, kOpenSourceParams,
     "Открыть таблицу из файла CSV (UTF-8, строка заголовков): дескриптор для Rpt_SetDataSet"},
    {kRptOpenTree, "Rpt_OpenTree", M, KV_VT_I4, 1, kOpenSourceParams,
     "Открыть дерево из файла JSON: дескриптор для Rpt_TreeViewCreate"},
    {kRptFreeSource, "Rpt_FreeSource", M, KV_VT_EMPTY, 1, kFreeSourceParams,
     "Закрыть таблицу или дерево, открытые Rpt_OpenCsv или Rpt_OpenTree"},
    {kRptLastError, "Rpt_LastError", P, KV_VT_STR, 0, nullptr,
     "Текст ошибки последнего быстрого отчета без окна (пусто: без ошибок)"},
    {kRptDefaultFileName, "Rpt_DefaultFileName", P, KV_VT_STR, 0, nullptr,
     "Имя файла по умолчанию последнего быстрого отчета (без расширения)"},
};

// The six values AddVariable's DataType argument can take, numbered 0 to 5.
const KvEnumItem kDataTypeItems[] = {{"rtvNull", 0},    {"rtvInteger", 1}, {"rtvDouble", 2},
                                     {"rtvBoolean", 3}, {"rtvString", 4},  {"rtvPChar", 5}};
// The count 6 must match the length of kDataTypeItems, because the items are passed only by
// pointer.
const KvEnumInfo kEnums[] = {{"DataType", 6, kDataTypeItems}};

// Fields in order: the library's name, help text and GUID, then 1, 0 and 1033. Next come the
// class, the dispatch interface and the events interface, each as name, help text and GUID. Last
// are the member count and table, then the enumeration count and table. The member count is
// computed from kMembers, so adding a row needs no other change here, but the 1 before kEnums is
// written by hand.
const KvTypeInfo kInfo = {"KelvoReport",
                          "KelvoReport Library",
                          kLibId,
                          1,
                          0,
                          1033,
                          "GenerateReport",
                          "Класс формирующий отчет",
                          kClsid,
                          "IGenerateReport",
                          "Dispatch interface for GenerateReport Object",
                          kIid,
                          "IGenerateReportEvents",
                          "Events interface for GenerateReport Object",
                          kEventsIid,
                          sizeof kMembers / sizeof kMembers[0],
                          kMembers,
                          1,
                          kEnums};

}  // namespace

// Returns the single static kInfo by reference. It lives for the whole program, so callers may
// keep the reference.
const KvTypeInfo& GenerateReportTypeInfo() {
    return kInfo;
}

}  // namespace kelvo::automation
