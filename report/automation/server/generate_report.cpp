#include "generate_report.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "builtin_sources.h"
#include "document.h"
#include "document/export/save_as.h"
#include "formula_runtime.h"
#include "grid_stream.h"
#include "qt_side.h"
#include "text/cp1251.h"
#include "type_library.h"

namespace fs = std::filesystem;
namespace zr = zentra::report;
namespace zs = zentra::script;
namespace zt = zentra::text;
using kvauto::Variant;

namespace kelvo::automation {

namespace {

std::atomic<int> g_live{0};

// A failure that names the piece this build does not have.
kvauto::Error NotAvailable(const std::string& what) {
    return kvauto::Error(KV_E_NOTIMPL, "not available in this build: " + what);
}

// Engine texts are cp1251; file errors are UTF-8 already.
std::string Utf8Of(const std::string& text) {
    return zt::isValidUtf8(text) ? text : zt::cp1251ToUtf8(text);
}

std::string LowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Run-time errors of a headless build become the failure text.
class CollectSink : public zs::VMErrorSink {
  public:
    void showRunTimeError(const std::string& text) override { message = text; }
    std::string message;
};

// The export a result file name asks for; an unknown extension fails before anything is built.
zr::EExportKind ResultKindOf(const std::string& path) {
    const std::string ext = LowerAscii(fs::path(path).extension().string());
    const zr::EExportKind kind = zr::ExportKindOf(path);
    if (kind == zr::EExportKind::PrintGrid && ext != ".sf")
        throw kvauto::Error(KV_E_INVALIDARG,
                            "ResultFileName \"" + path +
                                "\": unknown extension (use .sf, .pdf, .htm, .html, .xls, .xlsx "
                                "or .dbf)");
    return kind;
}

// Writes the grid by the name's extension: PDF through the Qt side, the rest here. A failure
// is the export's own message and leaves an existing file as it was.
void SaveResult(zr::TKelvoGrid& grid, const std::string& path) {
    const zr::EExportKind kind = ResultKindOf(path);
    if (kind == zr::EExportKind::Pdf) return SavePdfThroughQt(grid, path);
    const zr::TExportOutcome r = zr::SaveGridAs(grid, path, kind);
    if (!r.Ok) throw std::runtime_error(r.Message);
}

// Where AutoPrint goes: "pdf:/path" is a PDF file, anything else a printer name (empty: the
// default printer).
struct PrintTarget {
    bool pdf = false;
    std::string name;  // the PDF file or the printer
};

// Reads PrinterName; "pdf:" without a path names nothing and is refused before the build.
PrintTarget PrintTargetOf(const std::string& printerName) {
    static const std::string kPdf = "pdf:";
    if (printerName.compare(0, kPdf.size(), kPdf) != 0) return {false, printerName};
    PrintTarget t{true, printerName.substr(kPdf.size())};
    if (t.name.empty()) throw kvauto::Error(KV_E_INVALIDARG, "PrinterName \"pdf:\" names no file");
    return t;
}

// Prints the built document where AutoPrint goes, with no dialog.
void PrintResult(zr::TKelvoGrid& grid, const PrintTarget& target) {
    if (target.pdf)
        SavePdfThroughQt(grid, target.name);
    else
        PrintThroughQt(grid, target.name);
}

}  // namespace

// One "?" per character cp1251 lacks, a surrogate pair counting as one character.
std::string ScriptText(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
            out += '?';
            continue;
        }
        const int b = zt::unicodeToCp1251(cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

// Lone surrogates from non-UTF-8 names become their bytes again (kv_str_from_utf8).
std::string FileNameBytes(std::u16string_view text) {
    return kvauto::ToUtf8(text);
}

// Byte-exact like every file name, with separators mended.
std::string LibraryFolderOf(std::u16string_view path) {
    std::string folder = FileNameBytes(path);
    for (auto& c : folder)
        if (c == '\\') c = '/';
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Counted for the server's unload check.
GenerateReport::GenerateReport() : DispatchBase(GenerateReportTypeInfo(), kProgId) {
    ++g_live;
}

// A source this object read itself, with the handle that names it.
struct GenerateReport::OwnedSource {
    std::unique_ptr<CsvDataSet> table;
    std::unique_ptr<JsonTree> tree;
};

// A pending document left by AddVariable without Execute goes with the object, and so do the
// handles of the sources it opened.
GenerateReport::~GenerateReport() {
    for (const auto& entry : sources_)
        kv_handle_free(entry.first);
    --g_live;
}

int GenerateReport::LiveObjects() {
    return g_live;
}

// Routes a member call: properties store or return their value, methods do their work.
void GenerateReport::InvokeMember(const KvMemberInfo& m, uint16_t flags, std::vector<Variant>& args,
                                  Variant& result) {
    const bool put = flags == KV_DISPATCH_PROPERTYPUT;
    auto text = [&](std::u16string& field) {
        if (put)
            field = args[0].toText16();
        else
            result = Variant::Text16(field);
    };
    auto integer = [&](int32_t& field) {
        if (put)
            field = args[0].toInt();
        else
            result = Variant::Int(field);
    };
    switch (m.dispid) {
        case kFileName:
            return text(fileName_);
        case kRunTimeLibPath:
            return text(runTimeLibPath_);
        case kFontName:
            return text(fontName_);
        case kResultFileName:
            return text(resultFileName_);
        case kPrinterName:
            return text(printerName_);
        case kDeleteAfterBuild:
            return integer(deleteAfterBuild_);
        case kFontSize:
            return integer(fontSize_);
        case kPageOrientation:
            return integer(pageOrientation_);
        case kAutoPrint:
            if (put)
                autoPrint_ = args[0].toBool();
            else
                result = Variant::Bool(autoPrint_);
            return;
        case kExecute:
            return Execute();
        case kAddVariable:
            return AddVariable(args[0].toText16(), args[1], args[2].toInt());
        case kEditResult:
            return EditResult(args[0].toText16());
        case kRptSetDataSet:
            dataSet_ = args[0].toInt();
            return;
        case kRptSetTitle:
            title_ = args[0].toText16();
            return;
        case kRptAddColumn:
            columns_.push_back(QuickColumn{ScriptText(args[0].toText16()),
                                           ScriptText(args[1].toText16()),
                                           args[2].toInt(),
                                           {}});
            return;
        case kRptAddPickListItem:
            return AddPickListItem(args[0].toInt(), args[1].toText16(), args[2].toText16());
        case kRptCreate:
            return QuickReport(false, 0);
        case kRptTreeViewCreate:
            return QuickReport(true, args[0].toInt());
        case kRptOpenCsv:
            result = Variant::Int(OpenSource(false, args[0].toText16()));
            return;
        case kRptOpenTree:
            result = Variant::Int(OpenSource(true, args[0].toText16()));
            return;
        case kRptFreeSource:
            return FreeSource(args[0].toInt());
        case kRptLastError:
        case kRptDefaultFileName:
            if (put) throw kvauto::Error(KV_E_INVALIDARG, std::string(m.name) + " is read-only");
            result = Variant::Text16(m.dispid == kRptLastError ? lastError_ : defaultFileName_);
            return;
        case kQRCreate:
            cellReport_ = std::make_unique<zentra::report::CellReport>(
                ScriptText(args[0].toText16()), ScriptText(args[1].toText16()),
                ScriptText(args[2].toText16()), args[3].toInt());
            return;
        case kQRSetCellData:
            if (!cellReport_) throw std::runtime_error("QRSetCellData: QRCreate was not called");
            cellReport_->SetCellData(args[0].toInt(), args[1].toInt(),
                                     ScriptText(args[2].toText16()), args[3].toText());
            return;
        case kQRShowModal:
            return QRShowModal();
        case kQRFree:
            cellReport_.reset();
            return;
        default:
            throw kvauto::Error(KV_E_MEMBERNOTFOUND, std::string("no member ") + m.name);
    }
}

// The value in the form its type code asks for; the enumeration value is the script's type.
void GenerateReport::AddVariable(const std::u16string& name, const Variant& value, int32_t type) {
    if (type < zs::kTypeUndefined || type > zs::kTypeVariant)
        throw kvauto::Error(KV_E_INVALIDARG, "AddVariable: DataType " + std::to_string(type) +
                                                 " is not one of 0 to 5");
    zs::HostVariant v;
    switch (type) {
        case 1:
            v = static_cast<long long>(value.toInt());
            break;
        case 2:
            v = value.toDouble();
            break;
        case 3:
            v = value.toBool();
            break;
        case 4:
            v = ScriptText(value.toText16());
            break;
        case 5:
            switch (value.type()) {
                case KV_VT_EMPTY:
                case KV_VT_NULL:
                    break;
                case KV_VT_I2:
                case KV_VT_I4:
                    v = static_cast<long long>(value.toInt());
                    break;
                case KV_VT_I8:
                    v = static_cast<long long>(value.raw()->u.i8);
                    break;
                case KV_VT_R8:
                case KV_VT_DATE:
                    v = value.toDouble();
                    break;
                case KV_VT_BOOL:
                    v = value.toBool();
                    break;
                default:
                    v = ScriptText(value.toText16());
                    break;
            }
            break;
        default:
            break;
    }
    if (!pending_) pending_ = std::make_unique<zr::TDocument>();
    pending_->ExternalVariables.setVariable(ScriptText(name), std::move(v),
                                            static_cast<std::uint8_t>(type));
}

// Load, build and hand over the result: written to ResultFileName and/or printed (AutoPrint)
// with no dialog, or else shown in the preview window (modally, with a display only). The
// document is freed and the report file deleted (when asked) whatever happens.
void GenerateReport::Execute() {
    struct DeleteAfter {
        bool on;
        std::string path;
        ~DeleteAfter() {
            std::error_code ec;
            if (on && !path.empty()) fs::remove(path, ec);
        }
    } deleteAfter{deleteAfterBuild_ != 0, FileNameBytes(fileName_)};
    std::unique_ptr<zr::TDocument> doc = std::move(pending_);
    if (!doc) doc = std::make_unique<zr::TDocument>();
    doc->LibraryFolder = LibraryFolderOf(runTimeLibPath_);
    doc->ShowModally = true;
    doc->LoadFromFile(deleteAfter.path);

    const std::string result = FileNameBytes(resultFileName_);
    // Neither a result file nor printing: the preview window, which needs a display.
    const bool preview = !autoPrint_ && result.empty();
    if (preview && !HasDisplay())
        throw NotAvailable(
            "the report preview window without a display; set ResultFileName (or AutoPrint "
            "with PrinterName) to build without it");
    if (!result.empty()) ResultKindOf(result);
    PrintTarget target;
    if (autoPrint_) target = PrintTargetOf(FileNameBytes(printerName_));

    std::string compileMessages;
    doc->OnScriptMessage = [&](int kind, const std::string& text, int, int) {
        if (kind == 0) compileMessages += (compileMessages.empty() ? "" : "\n") + text;
    };
    CollectSink sink;
    doc->ErrorSink = &sink;
    doc->ScriptObject().machine().pump = FindHostPump();
    struct ReleaseLookups {
        ~ReleaseLookups() { zs::ReleaseFormulaRuntime(); }
    } releaseLookups;
    const zr::BuildResult r = doc->Build(autoPrint_);
    switch (r.Status) {
        case zr::BuildStatus::Built:
            if (!result.empty()) SaveResult(doc->DocumentGrid(), result);
            if (autoPrint_) PrintResult(doc->DocumentGrid(), target);
            if (preview)
                ShowPreviewThroughQt(doc->DocumentGrid(), deleteAfter.path, doc->LibraryFolder,
                                     r.SaveFileName, r.HtmlFileName, r.CaptionSuffix);
            return;
        case zr::BuildStatus::Aborted:
            return;  // the script's own decision: nothing to show, nothing written
        case zr::BuildStatus::CompileError:
            throw std::runtime_error(Utf8Of(compileMessages.empty() ? r.Message : compileMessages));
        case zr::BuildStatus::RunError:
            throw std::runtime_error(Utf8Of(sink.message.empty() ? r.Message : sink.message));
        case zr::BuildStatus::Stopped:
            throw std::runtime_error("the build was stopped");
    }
}

// The cell report is written to ResultFileName by its extension, or else shown in the preview
// window when there is a display.
void GenerateReport::QRShowModal() {
    if (!cellReport_) throw std::runtime_error("QRShowModal: QRCreate was not called");
    const std::string result = FileNameBytes(resultFileName_);
    if (result.empty()) {
        if (!HasDisplay())
            throw NotAvailable(
                "the report preview window without a display (QRShowModal); set "
                "ResultFileName to write the cell report instead");
        ShowPreviewThroughQt(cellReport_->Grid(), "", "", "", "", "");
        return;
    }
    SaveResult(cellReport_->Grid(), result);
}

// Shows a saved print grid file in the preview window, modally. The file is read first, so a
// missing or damaged one fails with its reason whether or not there is a display.
void GenerateReport::EditResult(const std::u16string& fileName) {
    const std::string path = FileNameBytes(fileName);
    zr::TKelvoGrid grid;
    zr::LoadGridFile(grid, path);
    if (!HasDisplay())
        throw NotAvailable("the report preview window without a display (EditResult of \"" + path +
                           "\")");
    const std::string name = fs::path(path).filename().string();
    ShowPreviewThroughQt(grid, "", "", name, "", "");
}

}  // namespace kelvo::automation

namespace kelvo::automation {

namespace {

// Headless the error box goes to standard error.
class StderrMessages : public IQuickMessages {
  public:
    void ShowError(const std::string& caption, const std::string& text) override {
        std::fprintf(stderr, "%s %s\n", caption.c_str(), text.c_str());
    }
};

// The dialog and the box as Qt windows, through the Qt half.
class QtQuickUi : public IQuickOptionsUi, public IQuickMessages {
  public:
    bool Ask(QuickOptions& o, bool tree) override { return AskQuickOptionsThroughQt(o, tree); }
    void ShowError(const std::string& caption, const std::string& text) override {
        ShowErrorThroughQt(caption, text);
    }
};

}  // namespace

// A column index that names no column is the caller's mistake, said plainly, with no box.
void GenerateReport::AddPickListItem(int32_t column, const std::u16string& store,
                                     const std::u16string& show) {
    if (column < 0 || static_cast<size_t>(column) >= columns_.size())
        throw kvauto::Error(KV_E_INVALIDARG,
                            "Rpt_AddPickListItem: there is no column " + std::to_string(column) +
                                " (columns added: " + std::to_string(columns_.size()) + ")");
    columns_[static_cast<size_t>(column)].PickList.emplace_back(ScriptText(store),
                                                                ScriptText(show));
}

// The dialog (or fixed values), the build, the result. Build errors end the build, are shown
// in the box and leave the member successful, as its callers expect; headless the text is also
// kept in Rpt_LastError so a script can tell.
void GenerateReport::QuickReport(bool tree, int32_t treeHandle) {
    const std::string result = FileNameBytes(resultFileName_);
    const bool windows = result.empty();
    if (windows && !HasDisplay())
        throw NotAvailable(
            "the report preview window (there is no display); set ResultFileName to write the "
            "quick report instead");
    if (!result.empty() && !fs::is_directory(result)) ResultKindOf(result);

    QtQuickUi qtUi;
    StderrMessages stderrBox;
    FixedQuickOptions fixed;
    // A dialog picture asked for by the environment shows the dialog even without a display.
    const char* shot = std::getenv("KELVO_QUICK_DIALOG_SCREENSHOT");
    IQuickOptionsUi& ask = QuickOptionsUi               ? *QuickOptionsUi
                           : windows || (shot && *shot) ? static_cast<IQuickOptionsUi&>(qtUi)
                                                        : fixed;
    IQuickMessages& box = QuickMessages ? *QuickMessages
                          : windows     ? static_cast<IQuickMessages&>(qtUi)
                                        : stderrBox;

    QuickLayout layout;
    layout.Options.Title = ScriptText(title_);
    layout.Options.FontName =
        fontName_.empty() ? ScriptText(u"Times New Roman") : ScriptText(fontName_);
    layout.Options.FontSize = fontSize_ != 0 ? fontSize_ : 10;
    layout.Orientation = pageOrientation_;
    layout.Now = NowText();
    if (!ask.Ask(layout.Options, tree)) return;  // cancelled: nothing built, columns kept
    title_ = zt::cp1251ToUtf16(layout.Options.Title);
    fontName_ = zt::cp1251ToUtf16(layout.Options.FontName);
    fontSize_ = layout.Options.FontSize;

    lastError_.clear();
    const std::string base = DefaultFileBase(layout.Options.Title);
    defaultFileName_ = zt::cp1251ToUtf16(base);
    zr::TKelvoGrid grid;
    try {
        if (tree)
            BuildTreeReport(grid, TreeOfHandle(treeHandle), layout);
        else
            BuildTableReport(grid, DataSetOfHandle(dataSet_), columns_, layout);
    } catch (const std::exception& e) {
        lastError_ = kvauto::ToUtf16(Utf8Of(e.what()));
    }
    if (!tree) columns_.clear();
    if (windows) {
        if (!lastError_.empty())
            box.ShowError(tree ? kTreeErrorCaption : kTableErrorCaption,
                          kvauto::ToUtf8(lastError_));
        // What was built, partial or whole, is shown as the window would show any report.
        ShowPreviewThroughQt(grid, "", "", base + ".sf", base + ".htm", "");
        return;
    }
    // Headless the partial document is written too, as the window would have shown it.
    std::string out = result;
    if (fs::is_directory(out)) out = (fs::path(out) / (zt::cp1251ToUtf8(base) + ".sf")).string();
    SaveResult(grid, out);
    if (!lastError_.empty())
        box.ShowError(tree ? kTreeErrorCaption : kTableErrorCaption, kvauto::ToUtf8(lastError_));
}

// Reads the file now, so a malformed one fails this call with its reason.
int32_t GenerateReport::OpenSource(bool tree, const std::u16string& fileName) {
    const std::string path = FileNameBytes(fileName);
    auto owned = std::make_unique<OwnedSource>();
    const void* record = nullptr;
    uint32_t kind = 0;
    if (tree) {
        owned->tree = std::make_unique<JsonTree>(JsonTree::FromFile(path));
        record = &owned->tree->Source();
        kind = KV_HANDLE_TREE;
    } else {
        owned->table = std::make_unique<CsvDataSet>(CsvDataSet::FromFile(path));
        record = &owned->table->Source();
        kind = KV_HANDLE_DATASET;
    }
    const int32_t h = kv_handle_new(const_cast<void*>(record), kind);
    if (h == 0) throw kvauto::Error(KV_E_OUTOFMEMORY, "the handle table is full");
    sources_[h] = std::move(owned);
    return h;
}

void GenerateReport::FreeSource(int32_t handle) {
    const auto it = sources_.find(handle);
    if (it == sources_.end())
        throw kvauto::Error(KV_E_INVALIDARG,
                            "Rpt_FreeSource: " + std::to_string(handle) + " was not opened here");
    kv_handle_free(handle);
    sources_.erase(it);
}

}  // namespace kelvo::automation
