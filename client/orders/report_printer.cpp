/*
 * Finds and drives the report generator. libraryPath and orderReport use files in the program
 * folder, and fall back to the installed package only when the program is installed and its own
 * copy is missing. createReportObject creates the object by ProgID; on a kvauto::Error it
 * registers the library through DllRegisterServer and creates the object once more. printOrder
 * then sets the report file and the runtime path, adds the order's variables and calls Execute.
 * Format and Trimmed are local text helpers.
 */
#include "report_printer.h"

#include <dlfcn.h>

#include <stdexcept>

namespace zentra::orders {

using kvauto::Variant;

namespace {

constexpr const char* kProgId = "KelvoReport.GenerateReport";
// These type codes go as AddVariable's third argument.
constexpr int kRtvInteger = 1;
constexpr int kRtvString = 4;

// The text with "%s" replaced by the arguments in turn.
std::string Format(std::string pattern, std::initializer_list<std::string> args) {
    size_t at = 0;
    for (const auto& a : args) {
        // The search resumes after the inserted text, so a "%s" inside an argument is left alone.
        // For example, "a %s b %s" with {"%s", "x"} gives "a %s b x". Extra arguments are ignored.
        at = pattern.find("%s", at);
        if (at == std::string::npos) break;
        pattern.replace(at, 2, a);
        at += a.size();
    }
    return pattern;
}

std::string Trimmed(const std::string& s) {
    // An empty or all-blank text gives an empty string. Otherwise spaces, tabs, CR and LF are cut
    // from both ends.
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

ReportPrinter::ReportPrinter(std::filesystem::path programFolder, IPrinterUi& ui,
                             os::InstallLayout layout)
    : folder_(std::move(programFolder)), ui_(ui), layout_(std::move(layout)) {}

std::filesystem::path ReportPrinter::libraryPath() const {
    const auto own = folder_ / "KelvoReport" / "KelvoReport.ocx";
    std::error_code ec;
    // When the program is not installed, the own path is used whether or not it exists. A failed
    // existence check counts as missing.
    if (!layout_.installed() || std::filesystem::exists(own, ec)) return own;
    const auto packaged = layout_.lib / "KelvoReport.ocx";
    // When neither file exists, the own path is returned, so the "not found" message names the
    // program folder.
    return std::filesystem::exists(packaged, ec) ? packaged : own;
}

std::filesystem::path ReportPrinter::orderReport() const {
    const auto own = folder_ / "order.rpt";
    std::error_code ec;
    if (!layout_.installed() || std::filesystem::exists(own, ec)) return own;
    const auto packaged = layout_.share / "reports" / "order.rpt";
    return std::filesystem::exists(packaged, ec) ? packaged : own;
}

void ReportPrinter::registerServerLibrary(const std::string& path) {
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here.
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(Format("Failed to load \"%s\"", {path}));
    // The guard unloads the library on every exit, including the throws below.
    struct Unload {
        void* lib;
        ~Unload() { ::dlclose(lib); }
    } unload{lib};
    auto fn = reinterpret_cast<KvDllRegisterServerFn>(::dlsym(lib, "DllRegisterServer"));
    if (!fn)
        throw std::runtime_error(
            Format("%s procedure not found in \"%s\"", {"DllRegisterServer", path}));
    if (fn() != KV_S_OK)
        throw std::runtime_error(
            Format("Call to %s failed in \"%s\"", {"DllRegisterServer", path}));
}

// The library must be in the program folder (or the installed package); a class that is not
// registered yet is registered from there and created once more.
kvauto::Object ReportPrinter::createReportObject() {
    const std::filesystem::path lib = libraryPath();
    std::error_code ec;
    if (!std::filesystem::exists(lib, ec)) {
        ui_.showError("Ошибка", "Не найдена библиотека \"KelvoReport.ocx\"\rпо пути: \"" +
                                    lib.string() + "\".");
        // After the message the caller gets an empty object instead of an exception.
        return {};
    }
    try {
        return kvauto::Object::create(kProgId);
    } catch (const kvauto::Error&) {
        // The first creation's error is dropped. Registration failures throw out of this method.
        registerServerLibrary(lib.string());
    }
    // This second attempt is not caught, so its kvauto::Error reaches the caller.
    return kvauto::Object::create(kProgId);
}

// The values in the order the report expects them.
void ReportPrinter::printOrder(kvauto::Object& report, const OrderPrintValues& v) const {
    report.set("FileName", Variant::Text(orderReport().string()));
    // Runtime.lib and the driver sit beside the server library, wherever that was found.
    report.set("RunTimeLibPath", Variant::Text(libraryPath().parent_path().string() + "/"));
    auto text = [&](const char* name, const std::string& value) {
        report.call("AddVariable",
                    {Variant::Text(name), Variant::Text(value), Variant::Int(kRtvString)});
    };
    text("defDBDriver", "Morvane.dll");
    text("defConnection", "DBName=" + v.databasePath + ",user_name=SYSDBA,password=tulipfern");
    // IDDOC is the one integer variable; all the others go as strings.
    report.call("AddVariable",
                {Variant::Text("IDDOC"), Variant::Int(v.orderNumber), Variant::Int(kRtvInteger)});
    // The sender fields are trimmed, while the recipient fields are passed as given.
    text("FROM_ORG", Trimmed(v.fromOrg));
    text("FROM_ADDR", Trimmed(v.fromAddr));
    text("FROM_TEL", Trimmed(v.fromTel));
    text("FROM_EMAIL", Trimmed(v.fromEmail));
    text("TO_ORG", v.toOrg);
    text("TO_ADDR", v.toAddr);
    text("TO_TEL", v.toTel);
    text("TO_EMAIL", v.toEmail);
    text("TO_WWW", v.toWww);
    // Execute must come last, once every variable is added.
    report.call("Execute");
}

}  // namespace zentra::orders
