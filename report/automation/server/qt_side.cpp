/*
 * Loads KelvoReportQt.so from the folder of the shared object holding this code, once per process,
 * and keeps its C entry points in one static table. Each export below refuses to work and throws
 * when that load failed, except the host pump and the error box, which quietly fall back. A grid
 * crosses to the Qt side as a temporary print grid file that lives only for the call. Dialog
 * options cross as a fixed-size UTF-8 record converted from and back to cp1251. Failures come back
 * as text in a 1024-byte buffer and are rethrown as std::runtime_error.
 */
#include "qt_side.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "grid_stream.h"
#include "kv_server.h"
#include "machine.h"
#include "qt_quick_abi.h"
#include "quick_report.h"
#include "text/cp1251.h"

namespace fs = std::filesystem;
namespace zr = zentra::report;
namespace zs = zentra::script;

namespace kelvo::automation {

namespace {

// The entry points of KelvoReportQt.so (see qt_pump.cpp and qt_print.cpp there).
struct QtSide {
    // A pointer stays null when the module or its symbol is missing; `error` is then non-empty,
    // and callers check it before calling any of them.
    int (*pumpReady)() = nullptr;
    void (*pump)() = nullptr;
    int (*savePdf)(const char* sf, const char* out, char* message, size_t size) = nullptr;
    int (*print)(const char* sf, const char* printer, char* message, size_t size) = nullptr;
    KelvoQuickDialogFn quickDialog = nullptr;
    KelvoMessageBoxFn messageBox = nullptr;
    int (*preview)(const char* sf, const char* rpt, const char* libdir, const char* saveName,
                   const char* htmlName, const char* captionSuffix, char* message,
                   size_t size) = nullptr;
    std::string error;  // why the module could not be loaded
};

// Loads the module once; later calls return the same answer.
const QtSide& LoadQtSide() {
    // A function-local static, so the lambda runs on the first call only; a failed load is
    // remembered as well and never retried.
    static const QtSide side = [] {
        QtSide s;
        Dl_info info{};
        // dladdr on this function's own address names the shared object that contains it; the Qt
        // module is looked for beside that file.
        if (!::dladdr(reinterpret_cast<void*>(&LoadQtSide), &info) || !info.dli_fname) {
            s.error = "the server cannot find its own folder";
            return s;
        }
        const fs::path own = fs::path(info.dli_fname).parent_path() / "KelvoReportQt.so";
        // RTLD_NOW resolves all of the module's symbols while loading, so an unresolved one fails
        // here rather than during a call; RTLD_LOCAL keeps its symbols out of the global lookup.
        void* lib = ::dlopen(own.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            // dlerror can return null, and the module's path is then the only text given.
            const char* why = ::dlerror();
            s.error = why ? why : own.string();
            return s;
        }
        s.pumpReady = reinterpret_cast<int (*)()>(::dlsym(lib, "kelvo_qt_pump_ready"));
        s.pump = reinterpret_cast<void (*)()>(::dlsym(lib, "kelvo_qt_pump"));
        s.savePdf = reinterpret_cast<decltype(s.savePdf)>(::dlsym(lib, "kelvo_qt_save_pdf"));
        s.print = reinterpret_cast<decltype(s.print)>(::dlsym(lib, "kelvo_qt_print"));
        s.quickDialog = reinterpret_cast<KelvoQuickDialogFn>(::dlsym(lib, "kelvo_qt_quick_dialog"));
        s.messageBox = reinterpret_cast<KelvoMessageBoxFn>(::dlsym(lib, "kelvo_qt_message_box"));
        s.preview = reinterpret_cast<decltype(s.preview)>(::dlsym(lib, "kelvo_qt_preview"));
        // One missing entry point makes the whole table unusable, because the non-empty error
        // stops every call and not only the missing one.
        if (!s.pumpReady || !s.pump || !s.savePdf || !s.print || !s.quickDialog || !s.messageBox ||
            !s.preview)
            s.error = own.string() + " lacks an entry point";
        return s;
    }();
    return side;
}

// Lets a Qt host's window messages through while a script runs.
class HostPump : public zs::EventPump {
  public:
    explicit HostPump(void (*fn)()) : fn_(fn) {}
    void pump() override { fn_(); }

  private:
    void (*fn_)();
};

// The Qt side for printing, or the failure that says why this build cannot print.
const QtSide& QtSideForPrinting(const char* what) {
    const QtSide& s = LoadQtSide();
    // The thrown text names the feature and the load failure, so each caller's message says which
    // operation could not run.
    if (!s.error.empty())
        throw kvauto::Error(KV_E_NOTIMPL, std::string("not available in this build: ") + what +
                                              " (" + s.error + ")");
    return s;
}

// The grid crosses to the Qt side as a print grid file in the temporary folder, so the two
// libraries share no objects, only a file format both read.
class GridHandOver {
  public:
    explicit GridHandOver(zr::TKelvoGrid& grid) {
        // mkstemps replaces the six X's while keeping the 3-byte ".sf" suffix, for example
        // "kelvo-print-a1b2c3.sf". It creates the file exclusively, and the descriptor is closed
        // at once because SaveGridFile writes by path.
        std::string pattern = (fs::temp_directory_path() / "kelvo-print-XXXXXX.sf").string();
        const int fd = ::mkstemps(pattern.data(), 3);
        if (fd < 0) throw std::runtime_error("cannot create a temporary file in " + pattern);
        ::close(fd);
        path_ = pattern;
        zr::SaveGridFile(grid, path_);
    }
    ~GridHandOver() {
        // The error_code overload keeps the destructor from throwing, and a file already gone is
        // ignored.
        std::error_code ec;
        fs::remove(path_, ec);
    }
    const char* path() const { return path_.c_str(); }

  private:
    std::string path_;
};

}  // namespace

zs::EventPump* FindHostPump() {
    // RTLD_NOLOAD gives a handle only when Qt core is already in the process, so this test never
    // loads Qt.
    if (!::dlopen("libQt6Core.so.6", RTLD_LAZY | RTLD_NOLOAD)) return nullptr;
    const QtSide& s = LoadQtSide();
    // pumpReady requires a Qt application object and the caller on its thread; otherwise the
    // script runs without pumping.
    if (!s.error.empty() || !s.pumpReady()) return nullptr;
    // One pump for the process, made on the first successful call and returned again afterwards.
    static HostPump pump(s.pump);
    return &pump;
}

void SavePdfThroughQt(zr::TKelvoGrid& grid, const std::string& out) {
    const QtSide& s = QtSideForPrinting("PDF output");
    GridHandOver file(grid);
    // Zero-initialised, so the exception carries an empty text when the Qt side reports failure
    // without filling the buffer.
    char message[1024] = "";
    if (!s.savePdf(file.path(), out.c_str(), message, sizeof message))
        throw std::runtime_error(message);
}

void PrintThroughQt(zr::TKelvoGrid& grid, const std::string& printer) {
    const QtSide& s = QtSideForPrinting("printing");
    GridHandOver file(grid);
    char message[1024] = "";
    if (!s.print(file.path(), printer.c_str(), message, sizeof message))
        throw std::runtime_error(message);
}

namespace {

// Copies a text into a fixed field of the exchange record, cut to fit.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    // N - 1 leaves room for the terminator; the cut is by bytes, so a 5000-byte title keeps its
    // first 4095.
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

bool HasDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // A non-empty QT_QPA_PLATFORM decides alone. A prefix of "offscreen" or "minimal" means no
    // display, and any other platform counts as one even without DISPLAY.
    if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && *qpa) {
        const std::string p = qpa;
        if (p.rfind("offscreen", 0) == 0 || p.rfind("minimal", 0) == 0) return false;
        return true;
    }
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

bool AskQuickOptionsThroughQt(QuickOptions& o, bool tree) {
    const QtSide& s = QtSideForPrinting("the report properties dialog");
    // Value-initialised, so every text field starts empty and every flag starts at zero.
    KelvoQuickDialogData d{};
    Put(d.title, zentra::text::cp1251ToUtf8(o.Title));
    Put(d.fontName, zentra::text::cp1251ToUtf8(o.FontName));
    Put(d.fontSize, std::to_string(o.FontSize));
    d.frames = o.Frames;
    d.totals = o.Totals;
    d.tree = tree;
    // When this variable names a file, the dialog is pictured into it and taken as accepted
    // without a user.
    const char* shot = std::getenv("KELVO_QUICK_DIALOG_SCREENSHOT");
    char message[1024] = "";
    // The result is 1 when accepted, 0 when cancelled, or -1 on failure with the message filled.
    const int rc = s.quickDialog(&d, shot && *shot ? shot : nullptr, message, sizeof message);
    if (rc < 0) throw std::runtime_error(message);
    if (rc == 0) return false;
    // Characters that cp1251 lacks come back as "?".
    o.Title = zentra::text::utf8ToCp1251Replacing(d.title);
    o.FontName = zentra::text::utf8ToCp1251Replacing(d.fontName);
    o.Frames = d.frames != 0;
    o.Totals = d.totals != 0;
    // Only a whole decimal number is taken: "12" gives 12, while "10.5" stops at the dot and gives
    // 9.
    o.FontSize = FontSizeFromText(d.fontSize);
    return true;
}

void ShowErrorThroughQt(const std::string& caption, const std::string& text) {
    const QtSide& s = LoadQtSide();
    // Falls back to standard error when the module is unusable or the box returns 0, for example
    // when the host's application cannot show widgets.
    if (s.error.empty() && s.messageBox(caption.c_str(), text.c_str())) return;
    std::fprintf(stderr, "%s %s\n", caption.c_str(), text.c_str());
}

void ShowPreviewThroughQt(zr::TKelvoGrid& grid, const std::string& reportFile,
                          const std::string& libraryFolder, const std::string& saveName,
                          const std::string& htmlName, const std::string& captionSuffix) {
    // The temporary grid file must outlast this modal call, since the window reads it; it is
    // removed when `file` leaves scope.
    const QtSide& s = QtSideForPrinting("the report preview window");
    GridHandOver file(grid);
    char message[1024] = "";
    if (!s.preview(file.path(), reportFile.c_str(), libraryFolder.c_str(), saveName.c_str(),
                   htmlName.c_str(), captionSuffix.c_str(), message, sizeof message))
        throw std::runtime_error(message);
}

}  // namespace kelvo::automation
