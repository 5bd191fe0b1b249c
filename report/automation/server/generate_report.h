// GenerateReport: the report generator's automation object. Properties hold the report file,
// the library folder and the build options; AddVariable hands values to the script; Execute
// loads and builds the report. Headless (ResultFileName set) it writes the result file
// instead of showing the preview.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cell_report.h"
#include "kv_server.h"
#include "quick_report.h"

namespace zentra::report {
class TDocument;
}

namespace kelvo::automation {

class GenerateReport : public kvauto::DispatchBase {
  public:
    GenerateReport();
    ~GenerateReport() override;
    // Objects alive in this process (DllCanUnloadNow).
    static int LiveObjects();

  protected:
    void InvokeMember(const KvMemberInfo& member, uint16_t flags,
                      std::vector<kvauto::Variant>& args, kvauto::Variant& result) override;

  private:
    void AddVariable(const std::u16string& name, const kvauto::Variant& value, int32_t type);
    void Execute();
    void QRShowModal();
    void EditResult(const std::u16string& fileName);
    void AddPickListItem(int32_t column, const std::u16string& store, const std::u16string& show);
    void QuickReport(bool tree, int32_t treeHandle);
    int32_t OpenSource(bool tree, const std::u16string& fileName);
    void FreeSource(int32_t handle);

  public:
    // Where the dialog and the error box go: by default the Qt windows when the object shows
    // them, else the fixed values and standard error. Tests put their own in.
    IQuickOptionsUi* QuickOptionsUi = nullptr;
    IQuickMessages* QuickMessages = nullptr;

  private:
    std::u16string fileName_, runTimeLibPath_, fontName_, title_;
    std::u16string resultFileName_, printerName_;
    int32_t deleteAfterBuild_ = 0, fontSize_ = 0, pageOrientation_ = 0;
    bool autoPrint_ = false;
    std::unique_ptr<zentra::report::TDocument> pending_;
    std::unique_ptr<zentra::report::CellReport> cellReport_;
    // Quick reports: the data set handle, the columns, the sources this object opened itself.
    int32_t dataSet_ = 0;
    std::vector<QuickColumn> columns_;
    struct OwnedSource;
    std::map<int32_t, std::unique_ptr<OwnedSource>> sources_;
    std::u16string lastError_, defaultFileName_;

  public:
    const std::vector<QuickColumn>& QuickColumns() const { return columns_; }
};

// Texts the script sees: UTF-16 to cp1251, "?" for characters the code page lacks.
std::string ScriptText(std::u16string_view text);
// A file name: UTF-16 to the exact bytes it came from.
std::string FileNameBytes(std::u16string_view text);
// The library folder: backslashes become separators, a non-empty folder ends with one.
std::string LibraryFolderOf(std::u16string_view path);

}  // namespace kelvo::automation
