// ReportPrinter: how the client reaches the report generator. It creates the automation object
// "KelvoReport.GenerateReport" by its ProgID, registers the server library from the program
// folder (or an installed package's library folder) when the class is not registered yet and tries
// once more, and runs the order print-out (FileName, RunTimeLibPath, the order's values, Execute).
// Plain C++ over the kvauto layer.
#pragma once

#include <filesystem>
#include <string>

#include "kv_object.h"
#include "os/install_layout.h"

namespace zentra::orders {

// Where the printer shows a message box (caption, text; UTF-8). Tests pass a recorder.
class IPrinterUi {
  public:
    virtual ~IPrinterUi() = default;
    virtual void showError(const std::string& caption, const std::string& text) = 0;
};

// The values of one order's print-out (UTF-8).
struct OrderPrintValues {
    std::string databasePath;
    int orderNumber = 0;
    std::string fromOrg, fromAddr, fromTel, fromEmail;
    std::string toOrg, toAddr, toTel, toEmail, toWww;
};

class ReportPrinter {
  public:
    // `layout` is where an installed package keeps the report generator and the reports.
    ReportPrinter(std::filesystem::path programFolder, IPrinterUi& ui,
                  os::InstallLayout layout = os::installLayout());

    // program folder + "KelvoReport/KelvoReport.ocx"; when the program folder has none and the
    // program is installed, the package's copy in its library folder.
    std::filesystem::path libraryPath() const;
    // program folder + "order.rpt" (a supplier's update may replace it); when the program
    // folder has none and the program is installed, the package's "reports/order.rpt".
    std::filesystem::path orderReport() const;
    // The report object, or an empty one after the "library not found" message. Registration
    // failures and a second failed creation throw (std::runtime_error, kvauto::Error) for the
    // application's error reporting.
    kvauto::Object createReportObject();
    // Registers the library through its own DllRegisterServer: load, look up, call, unload.
    static void registerServerLibrary(const std::string& path);
    // The order print-out on a created object; a failing member throws kvauto::Error.
    void printOrder(kvauto::Object& report, const OrderPrintValues& values) const;

  private:
    std::filesystem::path folder_;
    IPrinterUi& ui_;
    os::InstallLayout layout_;
};

}  // namespace zentra::orders
