// Time to read and build a report dialog of 200 components through Runtime.lib's DialogCreate
// (form text read by Runtime.lib, then again by RuntimeUi.so, which builds the widgets), and
// DialogFree, in an offscreen Qt process: what a script waits for before its dialog appears.
//   bench-dialog-build [--runs N]    prints "dialog COMPONENTS MEDIAN_MS MIN_MS CPU_MEDIAN_MS"
// (CPU time of this thread besides wall time: the build machine is shared).
#include <dlfcn.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime_abi.h"
#include "text/cp1251.h"

namespace {

// A parameter dialog of `count` components: rows of a label and a field of every common sort,
// in panels of ten, with a tab control and closing buttons.
std::string formText(int count) {
    // Header of the form; the panels and their children are appended inside it.
    std::string s =
        "object fBench: TGenForm\n  ClientWidth = 900\n  ClientHeight = 700\n"
        "  Font.Height = -11\n  Font.Name = 'Tahoma'\n";
    // made counts every component, panels included; panel numbers the panels.
    int made = 0, panel = 0;
    while (made < count) {
        // Panels are laid out four to a row, 220 wide and 140 high; for example, panel 5 gets Left
        // 220 and Top 140.
        s += "  object Panel" + std::to_string(panel) +
             ": TPanel\n    Left = " + std::to_string(panel % 4 * 220) +
             "\n    Top = " + std::to_string(panel / 4 * 140) +
             "\n    Width = 215\n    Height = 135\n    BevelOuter = bvLowered\n";
        // The panel itself is one of the counted components.
        ++made;
        // Up to nine children follow each panel, so a full panel is ten components. With 200
        // components that gives 20 panels in five rows of four.
        for (int i = 0; i < 9 && made < count; ++i, ++made) {
            const std::string n = std::to_string(made);
            // Children sit in two columns of 26-pixel rows; for example, i = 3 gives Left 109 and
            // Top 30.
            const std::string geo = "\n      Left = " + std::to_string(i % 2 * 105 + 4) +
                                    "\n      Top = " + std::to_string(i / 2 * 26 + 4) +
                                    "\n      Width = 100\n      Height = 21\n";
            // Since i stays below 9, i % 9 is i, and a full panel holds one component of each of
            // the nine sorts, ending with its button.
            switch (i % 9) {
                case 0:
                    s += "    object L" + n + ": TLabel" + geo + "      Caption = 'Поле " + n +
                         "'\n    end\n";
                    break;
                case 1:
                    s += "    object E" + n + ": TEdit" + geo +
                         "      Text = 'значение'#1040\n    end\n";
                    break;
                case 2:
                    s += "    object C" + n + ": TComboBox" + geo +
                         "      Style = csDropDownList\n      Items.Strings = (\n        'один'\n"
                         "        'два'\n        'три')\n      ItemIndex = 1\n    end\n";
                    break;
                case 3:
                    s += "    object K" + n + ": TCheckBox" + geo +
                         "      Caption = 'Флажок'\n      Checked = True\n    end\n";
                    break;
                case 4:
                    s += "    object D" + n + ": TDateTimeEdit" + geo +
                         "      Date = 46023.0\n    end\n";
                    break;
                case 5:
                    s += "    object S" + n + ": TSpinEdit" + geo +
                         "      MaxValue = 100\n      MinValue = 1\n      Value = 5\n    end\n";
                    break;
                case 6:
                    s += "    object Q" + n + ": TDataSelectDialog" + geo +
                         "      SQL = 'SELECT FID, FNAME FROM TDIRECTORIES'\n      Fields = "
                         "'FNAME'\n    end\n";
                    break;
                case 7:
                    s += "    object R" + n + ": TRadioGroup" + geo +
                         "      Items.Strings = (\n        'А'\n        'Б')\n      ItemIndex = "
                         "0\n    end\n";
                    break;
                default:
                    s += "    object B" + n + ": TEventButton" + geo +
                         "      Caption = 'OK'\n      DoOnClick = doYes_Close\n    end\n";
                    break;
            }
        }
        s += "  end\n";
        ++panel;
    }
    return s + "end\n";
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    // Set before the QApplication is built, because the platform plugin is chosen when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runtime.lib is looked for next to this executable, resolved through the Linux /proc/self/exe
    // link.
    const auto bin = std::filesystem::canonical("/proc/self/exe").parent_path();
    // RTLD_NOW resolves every symbol at load time, so that binding work happens before the timed
    // loop.
    void* rt = dlopen((bin / "Runtime.lib").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!rt) {
        std::fprintf(stderr, "cannot load Runtime.lib: %s\n", dlerror());
        return 1;
    }
    // The pointer types are taken with decltype from the declarations in runtime_abi.h.
    auto create = reinterpret_cast<decltype(&DialogCreate)>(dlsym(rt, "DialogCreate"));
    auto release = reinterpret_cast<decltype(&DialogFree)>(dlsym(rt, "DialogFree"));
    auto lastError = reinterpret_cast<decltype(&Kr_LastError)>(dlsym(rt, "Kr_LastError"));
    const int components = 200;
    // The form text is handed over in cp1251. The error text comes back in cp1251 too and is
    // converted to UTF-8 for printing.
    const std::string source = zentra::text::utf8ToCp1251(formText(components));
    std::vector<double> ms, cpu;
    // Processor time of this thread in milliseconds.
    const auto cpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    };
    // Runs runs + 1 times. Pass 0 is a warm-up and is left out of the samples.
    for (int r = 0; r <= runs; ++r) {
        const double c0 = cpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        // A negative handle means the build failed; Kr_LastError gives the reason.
        const int32_t h = create("Bench", source.c_str());
        if (h < 0) {
            std::fprintf(stderr, "DialogCreate: %s\n",
                         zentra::text::cp1251ToUtf8(lastError()).c_str());
            return 1;
        }
        // The free is inside the timed span, so each sample covers building and freeing the
        // dialog.
        release(h);
        const auto t1 = std::chrono::steady_clock::now();
        if (r > 0) {
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            cpu.push_back(cpuMs() - c0);
        }
    }
    // The median is element size / 2, the upper middle for even counts; with 20 runs it is ms[10],
    // and front() is the fastest run.
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("dialog %d %.2f %.2f %.2f\n", components, ms[ms.size() / 2], ms.front(),
                cpu[cpu.size() / 2]);
    return 0;
}
