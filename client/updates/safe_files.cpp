/*
 * Checks names taken from packages and writes files under a folder without following links.
 * safeRelativeName splits a name on "/" or "\" and rejects empty, dot-led, over-long or
 * control-character parts. writeFileInside turns each folder part into a folder through
 * ensureFolder, which uses lstat so that a link never counts as a folder. It then hands the last
 * part to writeFileReplacing, which writes a mkstemp file beside the target and renames it over
 * the target.
 */
#include "safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zentra::updates {

namespace fs = std::filesystem;

std::optional<std::string> safeRelativeName(std::string_view name, bool allowFolders) {
    if (name.empty() || name.size() > 1000) return std::nullopt;
    if (name.front() == '/' || name.front() == '\\') return std::nullopt;
    std::vector<std::string_view> parts;
    size_t start = 0;
    // i runs one past the end so that the last part is pushed too; e.g. "docs\readme.txt" gives
    // "docs" and "readme.txt", joined below as "docs/readme.txt".
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    if (!allowFolders && parts.size() != 1) return std::nullopt;
    std::string out;
    for (std::string_view p : parts) {
        // An empty part refuses "a//b" and a trailing separator, and a leading dot refuses ".",
        // ".." and hidden names in the same test.
        if (p.empty() || p.front() == '.' || p.size() > 255) return std::nullopt;
        for (char c : p) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F || c == ':') return std::nullopt;
        }
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

std::string_view lastNamePart(std::string_view name) {
    const size_t at = name.find_last_of("/\\");
    return at == std::string_view::npos ? name : name.substr(at + 1);
}

bool ensureFolder(const fs::path& folder) {
    struct stat st;
    // lstat reports a link as a link, so a link to a folder gives false.
    if (lstat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (mkdir(folder.c_str(), 0755) == 0) return true;
    // The folder may appear between the lstat and the mkdir; it is accepted only if it is a real
    // folder.
    return errno == EEXIST && lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void writeFileReplacing(const fs::path& target, std::string_view bytes) {
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // The temporary file sits in the target's own folder, so the rename stays on one file system
    // and replaces the target, including a link standing there, in one step.
    std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("Ошибка записи файла <" + target.string() +
                                 ">: " + std::strerror(errno));
    const fs::path tmp = pattern;
    size_t done = 0;
    // mkstemp creates the file with mode 0600; it is widened to 0644 before anything is written.
    bool ok = fchmod(fd, 0644) == 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes ends the loop as a failure rather than repeating forever.
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // errno is saved here because close can overwrite it.
    const int savedErrno = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), target.c_str()) != 0) {
        const int e = ok ? errno : savedErrno;
        unlink(tmp.c_str());
        throw std::runtime_error("Ошибка записи файла <" + target.string() +
                                 ">: " + std::strerror(e));
    }
}

void writeFileInside(const fs::path& folder, std::string_view relative, std::string_view bytes) {
    const auto checked = safeRelativeName(relative, true);
    if (!checked)
        throw std::runtime_error("Недопустимое имя файла <" + std::string(relative) + ">");
    fs::path dir = folder;
    const std::string& rel = *checked;
    size_t start = 0;
    // Each part before a slash becomes a folder in turn; e.g. "a/b/c.txt" makes folder/a, then
    // folder/a/b, and writes c.txt there, and a link anywhere on that path stops it.
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', start)) {
        dir /= rel.substr(start, slash - start);
        if (!ensureFolder(dir))
            throw std::runtime_error("Ошибка создания папки <" + dir.string() + ">");
        start = slash + 1;
    }
    writeFileReplacing(dir / rel.substr(start), bytes);
}

}  // namespace zentra::updates
