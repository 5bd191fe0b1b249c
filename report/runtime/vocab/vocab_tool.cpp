// kelvo-vocab: the directory look-up of Morvane.dll as a report dialog calls it.
//   kelvo-vocab CONNECTION SQL [--fields LIST] [--caption TEXT] [--multi] [--keys LIST]
//               [--screenshot OUT.png]
// CONNECTION is the driver's connection text ("DBName=/path/Zentra.fdb"); texts are UTF-8 on
// the command line. --keys starts with an earlier choice (the result buffer's form). Prints the
// result and text buffers on standard output (UTF-8); exit 0 chosen, 1 cancelled or failed (the
// reason on standard error), 2 usage. --screenshot pictures the window (also offscreen) and
// cancels it.
#include <dlfcn.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "morvane_ui.h"
#include "text/cp1251.h"

namespace {

std::string binDir() {
    return QCoreApplication::applicationDirPath().toStdString();
}

void* load(const std::string& name) {
    void* lib = ::dlopen((binDir() + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) std::fprintf(stderr, "kelvo-vocab: %s\n", ::dlerror());
    return lib;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::vector<std::string> plain;
    std::string fields, caption, keys, screenshot;
    bool multi = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--fields") && hasValue) {
            fields = argv[++i];
        } else if (!std::strcmp(argv[i], "--caption") && hasValue) {
            caption = argv[++i];
        } else if (!std::strcmp(argv[i], "--keys") && hasValue) {
            keys = argv[++i];
        } else if (!std::strcmp(argv[i], "--screenshot") && hasValue) {
            screenshot = argv[++i];
        } else if (!std::strcmp(argv[i], "--multi")) {
            multi = true;
        } else if (argv[i][0] == '-') {
            plain.clear();
            break;
        } else {
            plain.push_back(argv[i]);
        }
    }
    if (plain.size() != 2) {
        std::fprintf(stderr,
                     "usage: kelvo-vocab CONNECTION SQL [--fields LIST] [--caption TEXT] "
                     "[--multi] [--keys LIST] [--screenshot OUT.png]\n");
        return 2;
    }
    void* driver = load("Morvane.dll");
    if (!driver) return 1;
    using Vocab =
        uint8_t (*)(const char*, const char*, const char*, const char*, uint8_t, char**, char**);
    auto vocab = reinterpret_cast<Vocab>(::dlsym(driver, "DBExecuteVocab"));
    auto lastError = reinterpret_cast<const char* (*)()>(::dlsym(driver, "Kr_LastError"));
    if (!vocab || !lastError) return 1;

    if (!screenshot.empty()) {
        // The window library's test switch shows the window without a display, to picture it.
        void* ui = load("MorvaneUi.so");
        if (!ui) return 1;
        auto getApi = reinterpret_cast<const void* (*)(int32_t)>(::dlsym(ui, "MorvaneUi_GetApi"));
        static_cast<const MorvaneUiApiV1*>(getApi(MORVANE_UI_API_VERSION))->force_windows(1);
        QTimer::singleShot(300, [screenshot] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                if (!w->grab().save(QString::fromStdString(screenshot)))
                    std::fprintf(stderr, "kelvo-vocab: cannot write %s\n", screenshot.c_str());
                w->close();
            }
        });
    }
    using zentra::text::utf8ToCp1251Replacing;
    std::vector<char> result(8192, 0), text(10240, 0);
    const std::string k = utf8ToCp1251Replacing(keys);
    std::copy_n(k.begin(), std::min(k.size(), result.size() - 1), result.begin());
    char* r = result.data();
    char* t = text.data();
    const uint8_t chosen =
        vocab(utf8ToCp1251Replacing(caption).c_str(), utf8ToCp1251Replacing(plain[0]).c_str(),
              utf8ToCp1251Replacing(fields).c_str(), utf8ToCp1251Replacing(plain[1]).c_str(),
              multi ? 1 : 0, &r, &t);
    if (chosen != 1) {
        const std::string why = zentra::text::cp1251ToUtf8(lastError());
        if (!why.empty()) std::fprintf(stderr, "kelvo-vocab: %s\n", why.c_str());
        return 1;
    }
    std::printf("result: %s\ntext: %s\n", zentra::text::cp1251ToUtf8(result.data()).c_str(),
                zentra::text::cp1251ToUtf8(text.data()).c_str());
    return 0;
}
