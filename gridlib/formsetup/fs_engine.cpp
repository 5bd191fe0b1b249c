/*
 * Finds a user's settings file and reads or rewrites one form section in it. safeUserFileName and
 * settingsLocation fix where the file is read and where it is written, and the TFSEngine built
 * from that location uses those two paths. load and save both go through readFile. A file that is
 * damaged or oversized is moved aside by setAside. A file that cannot be read is only reported
 * through warn.
 */
#include "fs_engine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "os/file_io.h"

namespace zentra::formsetup {

namespace fs = std::filesystem;

namespace {

// The byte length of the UTF-8 sequence that starts with `lead`.
size_t utf8Length(unsigned char lead) {
    // Only the lead byte is examined. Any byte that does not match the one-, two- or three-byte
    // patterns counts as four, and that includes a stray continuation byte.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

}  // namespace

std::string safeUserFileName(std::string_view userName) {
    std::string out;
    for (size_t i = 0; i < userName.size();) {
        const auto c = static_cast<unsigned char>(userName[i]);
        // The length is capped at the bytes that remain, so a sequence cut short at the end of the
        // name is copied as it stands, never read past the end.
        const size_t n = std::min(utf8Length(c), userName.size() - i);
        if (n == 1) {
            // A single byte is replaced if it is a control byte, DEL, or one of the listed
            // characters. Multi-byte sequences are copied unchanged.
            out.push_back(c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c)
                              ? '_'
                              : static_cast<char>(c));
        } else {
            out.append(userName.substr(i, n));
        }
        i += n;
    }
    // Spaces are trimmed at the front, but dots are trimmed only at the back. Example: " .ab/c. "
    // becomes " .ab_c. ", then ".ab_c. ", then ".ab_c", and finally "_ab_c".
    while (!out.empty() && (out.front() == ' '))
        out.erase(out.begin());
    while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    if (!out.empty() && out.front() == '.') out.front() = '_';
    if (out.size() > 100) {
        // out[100] is the first byte that would be cut. While it is a continuation byte, the cut
        // moves back so no character is split. Example: 99 ASCII bytes followed by a two-byte
        // character at offsets 99 and 100 keep 99 bytes.
        size_t cut = 100;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out.empty() ? "Local" : out;
}

fs::path defaultFallbackFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // $XDG_CONFIG_HOME is used only when it is an absolute path. An empty or unset $HOME falls
    // back to /tmp.
    if (xdg && *xdg == '/') return fs::path(xdg) / "zentra";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".config" / "zentra";
}

SettingsLocation settingsLocation(const fs::path& programFolder, std::string_view userName,
                                  const fs::path& fallbackFolder) {
    const std::string file = safeUserFileName(userName) + ".ufs";
    SettingsLocation loc;
    loc.readPath = loc.writePath = programFolder / file;
    // The program folder is tested for write access. If it is not writable, writes go to the
    // fallback folder. Reads still use the program folder's copy until a file exists in the
    // fallback folder.
    if (::access(programFolder.c_str(), W_OK) != 0) {
        loc.writePath = fallbackFolder / file;
        std::error_code ec;
        if (fs::exists(loc.writePath, ec)) loc.readPath = loc.writePath;
    }
    return loc;
}

TFSEngine::TFSEngine(SettingsLocation location) : location_(std::move(location)) {
    warn = [](const std::string& text) { std::cerr << text << std::endl; };
}

TFSEngine::ReadStatus TFSEngine::readFile(const fs::path& path, std::string& bytes,
                                          std::string& why) {
    std::error_code ec;
    const auto st = fs::status(path, ec);
    // A status error of "no such file" counts as Missing, the same as a file that is not there.
    // Any other status error counts as Unreadable.
    if (ec || !fs::exists(st)) {
        if (ec && ec != std::errc::no_such_file_or_directory) {
            why = ec.message();
            return ReadStatus::Unreadable;
        }
        return ReadStatus::Missing;
    }
    if (!fs::is_regular_file(st)) {
        why = "не обычный файл";
        return ReadStatus::Unreadable;
    }
    // An oversized file is reported as Read with empty bytes and a non-empty `why`. load and save
    // turn a non-empty `why` into a UfsError, so the file is handled as damaged. If the size
    // cannot be queried, the check is skipped and the size limit passed to ReadWholeFile still
    // applies.
    if (fs::file_size(path, ec) > kMaxSettingsFileSize && !ec) {
        bytes.clear();
        why = "файл больше " + std::to_string(kMaxSettingsFileSize) + " байт";
        return ReadStatus::Read;  // a size no settings file reaches: damaged, see callers
    }
    try {
        bytes = os::ReadWholeFile(path, kMaxSettingsFileSize);
    } catch (const std::exception& e) {
        why = e.what();
        return ReadStatus::Unreadable;
    }
    return ReadStatus::Read;
}

void TFSEngine::setAside(const fs::path& path, const std::string& reason) {
    fs::path bad = path;
    bad += ".bad";
    std::error_code ec;
    fs::rename(path, bad, ec);
    warn("Файл настроек \"" + path.string() + "\" повреждён (" + reason + ")" +
         (ec ? ", отложить его не удалось: " + ec.message()
             : ", отложен как \"" + bad.string() + "\""));
}

LoadResult TFSEngine::load(std::string_view section) {
    LoadResult r;
    std::string bytes, why;
    switch (readFile(location_.readPath, bytes, why)) {
        case ReadStatus::Missing:
            // A missing file leaves the default result, NoFile.
            return r;
        case ReadStatus::Unreadable:
            r.status = LoadStatus::Unreadable;
            r.message = why;
            warn("Файл настроек \"" + location_.readPath.string() + "\" не прочитан: " + why);
            return r;
        case ReadStatus::Read:
            break;
    }
    try {
        if (!why.empty()) throw UfsError(why);
        const auto sections = parseUfsFile(bytes);
        const UfsSection* found = findLastSection(sections, section);
        if (!found) {
            r.status = bytes.empty() ? LoadStatus::NoFile : LoadStatus::NoSection;
            return r;
        }
        r.data = parseSectionData(found->data);
        r.status = LoadStatus::Loaded;
    } catch (const UfsError& e) {
        r = LoadResult{LoadStatus::Damaged, std::nullopt, e.what()};
        // Damaged here includes a parse error and an oversized file. The file is renamed even when
        // it is the program folder's copy. If the rename fails, the warning says so.
        setAside(location_.readPath, e.what());
    }
    return r;
}

bool TFSEngine::save(std::string_view section, const SectionData& data) {
    std::string bytes, why;
    // Other forms' sections are kept: start from the file being replaced, or the one read.
    fs::path source = location_.writePath;
    std::error_code ec;
    // The write path's file is preferred as the base. If it does not exist yet, the copy being
    // read is used, so other forms' sections carry over to the fallback folder on the first save
    // there.
    if (!fs::exists(source, ec) && location_.readPath != location_.writePath)
        source = location_.readPath;
    switch (readFile(source, bytes, why)) {
        case ReadStatus::Missing:
            bytes.clear();
            break;
        case ReadStatus::Unreadable:
            warn("Файл настроек \"" + source.string() +
                 "\" не прочитан, настройки не сохранены: " + why);
            return false;
        case ReadStatus::Read:
            break;
    }
    std::string out;
    try {
        if (!why.empty()) throw UfsError(why);
        out = replaceSection(bytes, section, buildSectionData(data));
    } catch (const UfsError& e) {
        // Only a damaged file at the write path is set aside; a read-only program folder copy is
        // left in place. The new file then holds only this section.
        if (source == location_.writePath) setAside(source, e.what());
        out = replaceSection("", section, buildSectionData(data));
    }
    try {
        // The fallback folder may not exist yet. An error here is not reported; the write that
        // follows fails and is warned about instead.
        fs::create_directories(location_.writePath.parent_path(), ec);
        os::WriteFileAtomic(location_.writePath, out);
    } catch (const std::exception& e) {
        warn(std::string("Настройки формы не сохранены: ") + e.what());
        return false;
    }
    return true;
}

}  // namespace zentra::formsetup
