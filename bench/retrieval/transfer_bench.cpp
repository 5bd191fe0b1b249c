// bench-retrieval HOST:PORT NAME OUT: logs in as zentra/secret, changes to /zentra/updates and
// fetches NAME with SIZE and RETR in active mode, the progress sink attached as the wizard
// attaches it (50 ms interval). Prints seconds, bytes, MB/s, sink calls and the most calls seen
// within any one second.
#include <chrono>
#include <cstdio>
#include <deque>

#include "transfer.h"

using namespace zentra::updates;
using Clock = std::chrono::steady_clock;

namespace {

// Counts reports and the densest second, as a window's repaints would be counted.
class CountingSink : public TransferProgress {
  public:
    void transferred(uint64_t, uint64_t) override {
        const auto now = Clock::now();
        ++calls;
        recent.push_back(now);
        while (now - recent.front() > std::chrono::seconds(1))
            recent.pop_front();
        if (recent.size() > peak) peak = recent.size();
    }
    size_t calls = 0;
    size_t peak = 0;
    std::deque<Clock::time_point> recent;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-retrieval HOST:PORT NAME OUT\n");
        return 2;
    }
    CountingSink sink;
    FtpOptions o;
    o.host = argv[1];
    o.user = "zentra";
    o.password = "secret";
    o.progress = &sink;
    o.maxBytes = uint64_t{1} << 40;
    const auto start = Clock::now();
    FtpSession s(o);
    if (!s.login().ok() || !s.changeFolder("/zentra/updates").ok()) {
        std::fprintf(stderr, "log-in or folder failed\n");
        return 1;
    }
    const int64_t size = s.size(argv[2]);
    const auto r = s.retrieve(argv[2], argv[3], size);
    s.quit();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!r.ok()) {
        std::fprintf(stderr, "transfer failed: %s\n", r.detail.c_str());
        return 1;
    }
    std::printf("%.3f %llu %.1f %zu %zu\n", seconds, static_cast<unsigned long long>(r.bytes),
                r.bytes / seconds / 1e6, sink.calls, sink.peak);
    return 0;
}
