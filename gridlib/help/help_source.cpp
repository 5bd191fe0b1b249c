// Compiled help through chmlib and the folder of pages; see help_source.h.
#include "help_source.h"

#include <chm_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace zentra::help {
namespace fs = std::filesystem;

namespace {

class FolderSource : public HelpSource {
  public:
    explicit FolderSource(fs::path root) : root_(std::move(root)) {}

    std::optional<std::string> read(std::string_view name) const override {
        const auto clean = normaliseHelpName(name);
        if (!clean) return std::nullopt;
        std::error_code ec;
        const fs::path file = fs::weakly_canonical(root_ / fs::u8path(*clean), ec);
        if (ec || !inside(file) || !fs::is_regular_file(file, ec)) return std::nullopt;
        if (fs::file_size(file, ec) > kMaxHelpObject || ec) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    // Whether `file` (canonical) lies below the folder: a symbolic link may point elsewhere.
    bool inside(const fs::path& file) const {
        auto f = file.begin();
        for (auto r = root_.begin(); r != root_.end(); ++r, ++f) {
            if (f == file.end() || *f != *r) return false;
        }
        return f != file.end();
    }

    fs::path root_;  // canonical
};

// Little-endian unsigned of `n` bytes at `at`.
uint64_t readLe(const unsigned char* at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | at[i];
    return v;
}

// chmlib allocates a directory page of the block length the file's directory header names
// before it checks anything else; a damaged or hostile file names gigabytes. Real files use
// 4 KiB pages, so anything beyond 1 MiB (or too small for a page header) is refused here.
bool directoryHeaderSane(const fs::path& file) {
    constexpr uint64_t kMaxBlock = 1u << 20;
    std::ifstream in(file, std::ios::binary);
    unsigned char itsf[0x58] = {};
    if (!in.read(reinterpret_cast<char*>(itsf), sizeof itsf)) return false;
    if (std::memcmp(itsf, "ITSF", 4) != 0) return false;
    const uint64_t dirOffset = readLe(itsf + 0x48, 8);
    unsigned char itsp[0x54] = {};
    if (!in.seekg(static_cast<std::streamoff>(std::min<uint64_t>(dirOffset, INT64_MAX))) ||
        !in.read(reinterpret_cast<char*>(itsp), sizeof itsp))
        return false;
    if (std::memcmp(itsp, "ITSP", 4) != 0) return false;
    const uint64_t blockLen = readLe(itsp + 0x10, 4);
    return blockLen >= 0x20 && blockLen <= kMaxBlock;
}

// The compressed section's block length comes from its reset table, and chmlib allocates a
// buffer of that size on the first read of a compressed page; a hostile table names
// gigabytes. The table sits in the uncompressed section, so reading it allocates nothing large.
bool resetTableSane(chmFile* h) {
    constexpr uint64_t kMaxBlock = 1u << 20;
    chmUnitInfo unit{};
    if (chm_resolve_object(h,
                           "::DataSpace/Storage/MSCompressed/Transform/"
                           "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable",
                           &unit) != CHM_RESOLVE_SUCCESS)
        return true;  // no compressed section: nothing of that size is ever allocated
    if (unit.space != CHM_UNCOMPRESSED || unit.length < 0x28) return false;
    unsigned char table[0x28] = {};
    if (chm_retrieve_object(h, &unit, table, 0, sizeof table) !=
        static_cast<LONGINT64>(sizeof table))
        return false;
    const uint64_t blockLen = readLe(table + 0x20, 8);
    if (blockLen == 0 || blockLen > kMaxBlock) return false;
    // The decompressor's window: chmlib takes the lowest set bit of the size as the window's
    // bits and, when those fall outside 15..21, goes on with no decompressor at all (a crash on
    // the first compressed page). Only a power of two in that range is accepted.
    if (chm_resolve_object(h, "::DataSpace/Storage/MSCompressed/ControlData", &unit) !=
            CHM_RESOLVE_SUCCESS ||
        unit.space != CHM_UNCOMPRESSED || unit.length < 0x18)
        return false;
    unsigned char control[0x18] = {};
    if (chm_retrieve_object(h, &unit, control, 0, sizeof control) !=
        static_cast<LONGINT64>(sizeof control))
        return false;
    if (std::memcmp(control + 4, "LZXC", 4) != 0) return false;
    uint64_t window = readLe(control + 0x10, 4);
    if (readLe(control + 8, 4) == 2) window *= 0x8000;
    return window >= (1u << 15) && window <= (1u << 21) && (window & (window - 1)) == 0;
}

// chmlib trusts the file it reads (damaged files crash it in several places), so every open
// and every read runs in a short-lived child process: the child writes "1" and the object's
// bytes to a pipe and exits; a child that fails, crashes or writes too much yields nothing.
std::optional<std::string> inChild(const std::function<std::optional<std::string>()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        // A crash in the child ends the child only: the host's crash handlers (error reports,
        // sanitizers, the fuzzer's) must not run for it.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
            ::signal(sig, SIG_DFL);
        ::close(fds[0]);
        std::optional<std::string> out;
        try {
            out = work();
        } catch (...) {
        }
        if (out) {
            const std::string message = "1" + *out;
            size_t done = 0;
            while (done < message.size()) {
                const ssize_t n = ::write(fds[1], message.data() + done, message.size() - done);
                if (n <= 0) ::_exit(1);
                done += static_cast<size_t>(n);
            }
        }
        ::_exit(out ? 0 : 1);
    }
    ::close(fds[1]);
    std::string got;
    char buf[65536];
    bool tooMuch = false;
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (got.size() + static_cast<size_t>(n) > kMaxHelpObject + 1) {
            tooMuch = true;
            break;
        }
        got.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (tooMuch) ::kill(pid, SIGKILL);
    if (tooMuch || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.empty() || got[0] != '1')
        return std::nullopt;
    return got.substr(1);
}

// Opens the archive with the checks above; null when chmlib refuses it or a check fails.
chmFile* openChecked(const fs::path& file) {
    chmFile* h = directoryHeaderSane(file) ? chm_open(file.c_str()) : nullptr;
    if (h && !resetTableSane(h)) {
        chm_close(h);
        h = nullptr;
    }
    return h;
}

// One object of the archive, read in the calling process (the child of inChild).
std::optional<std::string> readObject(const fs::path& file, const std::string& path) {
    chmFile* h = openChecked(file);
    if (!h) return std::nullopt;
    std::optional<std::string> result;
    chmUnitInfo unit{};
    if (chm_resolve_object(h, path.c_str(), &unit) == CHM_RESOLVE_SUCCESS &&
        unit.length <= kMaxHelpObject) {
        std::string bytes(static_cast<size_t>(unit.length), '\0');
        const LONGINT64 got =
            unit.length == 0
                ? 0
                : chm_retrieve_object(h, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                      static_cast<LONGINT64>(unit.length));
        if (got >= 0 && static_cast<LONGUINT64>(got) == unit.length) result = std::move(bytes);
    }
    chm_close(h);
    return result;
}

// A compiled help file, read object by object through a child process each time.
class ChmSource : public HelpSource {
  public:
    explicit ChmSource(fs::path file) : file_(std::move(file)) {}

    std::optional<std::string> read(std::string_view name) const override {
        const auto clean = normaliseHelpName(name);
        if (!clean || clean->size() + 1 > CHM_MAX_PATHLEN) return std::nullopt;
        const std::string path = "/" + *clean;
        return inChild([&] { return readObject(file_, path); });
    }

  private:
    fs::path file_;
};

}  // namespace

// Folds the parts of the name one by one; ".." past the top refuses the name.
std::optional<std::string> normaliseHelpName(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '\0') return std::nullopt;
        if (c == '/' || c == '\\') {
            if (!flush()) return std::nullopt;
        } else {
            part += c;
        }
    }
    if (!flush() || parts.empty()) return std::nullopt;
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

fs::path helpFilePath(const fs::path& programFolder, std::string_view fileName, bool exePath) {
    std::string name(fileName);
    for (char& c : name)
        if (c == '\\') c = '/';
    const fs::path file = fs::u8path(name);
    return exePath ? programFolder / file.relative_path() : file;
}

std::unique_ptr<HelpSource> openChm(const fs::path& file) {
    const bool opens = inChild([&]() -> std::optional<std::string> {
                           chmFile* h = openChecked(file);
                           if (!h) return std::nullopt;
                           chm_close(h);
                           return std::string();
                       }).has_value();
    if (!opens)
        throw HelpError("Файл справки повреждён или не является файлом справки: " + file.string());
    return std::make_unique<ChmSource>(file);
}

std::unique_ptr<HelpSource> openHelpFolder(const fs::path& folder) {
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(root, ec)) {
        throw HelpError("Папка справки не найдена: " + folder.string());
    }
    return std::make_unique<FolderSource>(root);
}

std::unique_ptr<HelpSource> openHelp(const fs::path& file) {
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) return openChm(file);
    const fs::path folder = file.parent_path();
    if (!folder.empty() && fs::is_regular_file(folder / "index.html", ec))
        return openHelpFolder(folder);
    return nullptr;
}

}  // namespace zentra::help
