// Compiled help through chmlib and the folder of pages; see help_source.h.
#include "help_source.h"

#include <chm_lib.h>

#include <cassert>
#include <fstream>
#include <iterator>
#include <vector>

namespace zentra::help {
namespace fs = std::filesystem;

namespace {

// The archive stays open for the life of the source; chmlib reads it on demand.
class ChmSource : public HelpSource {
  public:
    explicit ChmSource(chmFile* file) : file_(file) { assert(file_); }
    ~ChmSource() override { chm_close(file_); }
    ChmSource(const ChmSource&) = delete;
    ChmSource& operator=(const ChmSource&) = delete;

    std::optional<std::string> read(std::string_view name) const override {
        const auto clean = normaliseHelpName(name);
        if (!clean || clean->size() + 1 > CHM_MAX_PATHLEN) return std::nullopt;
        const std::string path = "/" + *clean;
        chmUnitInfo unit{};
        if (chm_resolve_object(file_, path.c_str(), &unit) != CHM_RESOLVE_SUCCESS)
            return std::nullopt;
        if (unit.length > kMaxHelpObject) return std::nullopt;
        std::string bytes(static_cast<size_t>(unit.length), '\0');
        if (unit.length == 0) return bytes;
        const LONGINT64 got =
            chm_retrieve_object(file_, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                static_cast<LONGINT64>(unit.length));
        if (got < 0 || static_cast<LONGUINT64>(got) != unit.length) return std::nullopt;
        return bytes;
    }

  private:
    chmFile* file_;
};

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
    chmFile* h = chm_open(file.c_str());
    if (!h)
        throw HelpError("Файл справки повреждён или не является файлом справки: " + file.string());
    return std::make_unique<ChmSource>(h);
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
