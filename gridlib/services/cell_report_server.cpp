/*
 * Gives the grid's printing a ReportServer in two ways. LocalCellReportServer keeps a CellReport
 * in this process, converting its texts from UTF-8 to code page 1251, and its QRShowModal writes
 * the report's grid to a file. AutomationReportServer forwards each of its four calls by name to
 * an automation object that AutomationReportFactory obtains from ReportPrinter. Each create() call
 * on either factory makes a new server.
 */
#include "cell_report_server.h"

#include <stdexcept>

#include "document/cell_report.h"
#include "document/grid_stream.h"
#include "kv_object.h"
#include "report_printer.h"
#include "text/cp1251.h"

namespace zentra::grid {

LocalCellReportServer::LocalCellReportServer(std::filesystem::path sfPath)
    : path_(std::move(sfPath)) {}

LocalCellReportServer::~LocalCellReportServer() = default;

void LocalCellReportServer::QRCreate(const std::string& title, const std::string& key,
                                     const std::string& fontName, int fontSize) {
    // A second QRCreate replaces the earlier report. Title, key and font name pass through
    // utf8ToCp1251Replacing; the font size is passed as given.
    report_ = std::make_unique<report::CellReport>(text::utf8ToCp1251Replacing(title),
                                                   text::utf8ToCp1251Replacing(key),
                                                   text::utf8ToCp1251Replacing(fontName), fontSize);
}

void LocalCellReportServer::QRSetCellData(int col, int& row, std::string& text,
                                          const std::string& format) {
    // QRCreate must come first. Without it, this call and QRShowModal throw instead of acting.
    if (!report_) throw std::runtime_error("QRSetCellData: QRCreate was not called");
    // Only the text is converted; the format string is passed on as it is.
    report_->SetCellData(col, row, text::utf8ToCp1251Replacing(text), format);
}

void LocalCellReportServer::QRShowModal(int) {
    if (!report_) throw std::runtime_error("QRShowModal: QRCreate was not called");
    // The mode is ignored. The grid is saved to the path given at construction, and each call
    // writes the file again.
    report::SaveGridFile(report_->Grid(), path_);
}

void LocalCellReportServer::QRFree() {
    // After QRFree, QRSetCellData and QRShowModal throw until the next QRCreate.
    report_.reset();
}

std::unique_ptr<ReportServer> LocalCellReportFactory::create() {
    return std::make_unique<LocalCellReportServer>(path_);
}

namespace {

// The four members called late-bound by name on the automation object.
class AutomationReportServer : public ReportServer {
  public:
    explicit AutomationReportServer(kvauto::Object o) : o_(std::move(o)) {}
    void QRCreate(const std::string& title, const std::string& key, const std::string& fontName,
                  int fontSize) override {
        o_.call("QRCreate", {kvauto::Variant::Text(title), kvauto::Variant::Text(key),
                             kvauto::Variant::Text(fontName), kvauto::Variant::Int(fontSize)});
    }
    void QRSetCellData(int col, int& row, std::string& text, const std::string& format) override {
        // row and text reach the object as references to the local variants r and t, which are
        // built from their values.
        kvauto::Variant r = kvauto::Variant::Int(row), t = kvauto::Variant::Text(text);
        o_.call("QRSetCellData", {kvauto::Variant::Int(col), kvauto::Variant::Ref(r),
                                  kvauto::Variant::Ref(t), kvauto::Variant::Text(format)});
    }
    void QRShowModal(int mode) override { o_.call("QRShowModal", {kvauto::Variant::Int(mode)}); }
    void QRFree() override { o_.call("QRFree"); }

  private:
    kvauto::Object o_;
};

// The reporter of ReportPrinter, forwarding its one message to the grid's box.
class BoxUi : public orders::IPrinterUi {
  public:
    explicit BoxUi(const AutomationReportFactory::ErrorBox& box) : box_(box) {}
    void showError(const std::string& caption, const std::string& text) override {
        // An empty box shows nothing, which is how available() stays silent.
        if (box_) box_(caption, text);
    }

  private:
    // The box is held by reference, so it must outlive the BoxUi. Both uses in this file keep it
    // alive for the whole call.
    const AutomationReportFactory::ErrorBox& box_;
};

}  // namespace

AutomationReportFactory::AutomationReportFactory(std::filesystem::path programFolder,
                                                 ErrorBox showError)
    : folder_(std::move(programFolder)), showError_(std::move(showError)) {}

// Made as printing makes it (the library in the program folder, one registration), but
// without a word to the user: the answer only decides whether the print item shows.
bool AutomationReportFactory::available() {
    ErrorBox silent;
    BoxUi ui(silent);
    orders::ReportPrinter printer(folder_, ui);
    try {
        // An empty object means not available, and so does any std::exception thrown while making
        // it.
        return static_cast<bool>(printer.createReportObject());
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<ReportServer> AutomationReportFactory::create() {
    BoxUi ui(showError_);
    orders::ReportPrinter printer(folder_, ui);
    // Unlike available(), exceptions raised while making the object reach the caller. An empty
    // object yields nullptr.
    kvauto::Object o = printer.createReportObject();
    if (!o) return nullptr;
    return std::make_unique<AutomationReportServer>(std::move(o));
}

}  // namespace zentra::grid
