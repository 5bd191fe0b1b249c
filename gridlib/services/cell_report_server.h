// Report servers for the grid's printing: the cell report of this process (its QRShowModal
// saves the print grid as ".sf", as a headless run shows it) and the automation object
// "KelvoReport.GenerateReport" created by name through the kvauto layer.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "report_server.h"

namespace zentra::report {
class CellReport;
}

namespace zentra::grid {

// The cell report made in this process; QRShowModal writes it to `sfPath`.
class LocalCellReportServer : public ReportServer {
  public:
    explicit LocalCellReportServer(std::filesystem::path sfPath);
    ~LocalCellReportServer() override;
    void QRCreate(const std::string& title, const std::string& key, const std::string& fontName,
                  int fontSize) override;
    void QRSetCellData(int col, int& row, std::string& text, const std::string& format) override;
    void QRShowModal(int mode) override;
    void QRFree() override;

  private:
    std::filesystem::path path_;
    std::unique_ptr<report::CellReport> report_;
};

class LocalCellReportFactory : public ReportServerFactory {
  public:
    explicit LocalCellReportFactory(std::filesystem::path sfPath) : path_(std::move(sfPath)) {}
    bool available() override { return true; }
    std::unique_ptr<ReportServer> create() override;

  private:
    std::filesystem::path path_;
};

// The automation object of the program folder's "KelvoReport/KelvoReport.ocx": the library
// must be there (else the message "Не найдена библиотека ..." and nothing is made); a class not
// registered yet is registered from it once (its three error texts are thrown).
class AutomationReportFactory : public ReportServerFactory {
  public:
    // `showError(caption, text)` shows the message of a missing library.
    using ErrorBox = std::function<void(const std::string&, const std::string&)>;
    AutomationReportFactory(std::filesystem::path programFolder, ErrorBox showError);
    bool available() override;
    std::unique_ptr<ReportServer> create() override;

  private:
    std::filesystem::path folder_;
    ErrorBox showError_;
};

}  // namespace zentra::grid
