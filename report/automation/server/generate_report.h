// GenerateReport: the report generator's automation object. Properties hold the report file,
// the library folder and the build options; AddVariable hands values to the script; Execute
// loads and builds the report. Headless (ResultFileName set) it writes the result file
// instead of showing the preview.
#pragma once

#include <memory>
#include <string>

#include "cell_report.h"
#include "kv_server.h"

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

    std::u16string fileName_, runTimeLibPath_, fontName_, title_;
    std::u16string resultFileName_, printerName_;
    int32_t deleteAfterBuild_ = 0, fontSize_ = 0, pageOrientation_ = 0;
    bool autoPrint_ = false;
    std::unique_ptr<zentra::report::TDocument> pending_;
    std::unique_ptr<zentra::report::CellReport> cellReport_;
};

// Texts the script sees: UTF-16 to cp1251, "?" for characters the code page lacks.
std::string ScriptText(std::u16string_view text);
// A file name: UTF-16 to the exact bytes it came from.
std::string FileNameBytes(std::u16string_view text);
// The library folder: backslashes become separators, a non-empty folder ends with one.
std::string LibraryFolderOf(std::u16string_view path);

}  // namespace kelvo::automation
