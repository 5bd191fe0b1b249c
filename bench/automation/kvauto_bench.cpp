// kvauto_bench create: milliseconds of the first object creation in this process (registry
//   look-up, dlopen of the server and its libraries, class factory, instance).
// kvauto_bench addvariable [MB]: milliseconds per AddVariable of a text of MB megabytes
//   (UTF-8 -> UTF-16 -> coercion -> cp1251 -> the pending document), best of 10.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kv_object.h"

using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "create") {
            const auto t0 = Clock::now();
            kvauto::Object o = kvauto::Object::create("KelvoReport.GenerateReport");
            const auto t1 = Clock::now();
            std::printf("%.2f\n", Ms(t0, t1));
            return 0;
        }
        if (mode == "addvariable") {
            const double mb = argc > 2 ? std::atof(argv[2]) : 1.0;
            std::string text;
            const std::string piece = "Строка отчёта 12345 ";  // Cyrillic: two bytes a letter
            while (text.size() < mb * 1024 * 1024)
                text += piece;
            kvauto::Object o = kvauto::Object::create("KelvoReport.GenerateReport");
            double best = 1e9;
            for (int i = 0; i < 10; ++i) {
                const kvauto::Variant value = kvauto::Variant::Text(text);
                const auto t0 = Clock::now();
                o.call("AddVariable",
                       {kvauto::Variant::Text("BIG"), value, kvauto::Variant::Int(4)});
                best = std::min(best, Ms(t0, Clock::now()));
            }
            std::printf("%.2f\n", best);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvauto_bench: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: kvauto_bench create | addvariable [MB]\n");
    return 2;
}
