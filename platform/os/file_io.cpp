#include "os/file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace zentra::os {

namespace fs = std::filesystem;

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The reason of a failed system call in the user's language where it is a common one.
std::string Reason(int err) {
    switch (err) {
        case ENOSPC:
            return "нет места на диске";
        case EDQUOT:
            return "превышена дисковая квота";
        case EFBIG:
            return "файл больше допустимого размера";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case EROFS:
            return "файловая система только для чтения";
        case ENOENT:
            return "нет такого файла или папки";
        case ENOTDIR:
            return "в пути есть файл вместо папки";
        case EISDIR:
            return "это папка";
        default:
            return std::strerror(err);
    }
}

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int err) {
    throw std::runtime_error(what + " \"" + path.string() + "\": " + Reason(err));
}

// The file a save must replace: a symbolic link is followed to its target (also a target that
// does not exist yet), so the link itself stays a link.
fs::path SaveTarget(const fs::path& path) {
    fs::path p = path;
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
        if (hops == 40) Fail("Не удалось сохранить файл", path, ELOOP);
        fs::path target = fs::read_symlink(p, ec);
        if (ec) Fail("Не удалось сохранить файл", path, ec.value());
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
}

// Blocks SIGXFSZ for this thread while a file is written: a write past the file size limit
// then fails with EFBIG instead of ending the process, and the pending signal is taken away
// before the old mask comes back.
class FileSizeSignalGuard {
  public:
    FileSizeSignalGuard() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~FileSizeSignalGuard() {
        const timespec now{0, 0};
        while (sigtimedwait(&set_, nullptr, &now) == SIGXFSZ) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
    FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;

  private:
    sigset_t set_, old_;
};

// A temporary file beside the target, removed unless it was renamed into place.
class TempFile {
  public:
    TempFile(const fs::path& target, mode_t mode) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = target;
            path_ += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd_ >= 0 || errno != EEXIST) break;
        }
        if (fd_ < 0) Fail("Не удалось создать файл", target, errno);
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }
    // Closes the file; errno on failure.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    // The file now lives under the target's name: nothing left to remove.
    void release() { path_.clear(); }

  private:
    fs::path path_;
    int fd_ = -1;
};

// Writes all bytes, going on after interrupted and short writes; false with errno set.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Makes the rename itself durable; file systems that cannot sync a folder are left alone.
void SyncFolder(const fs::path& folder, const fs::path& target) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0 && err == EIO) Fail("Ошибка записи файла", target, err);
}

}  // namespace

// Checks the size first so an unexpectedly large file is refused, not loaded.
std::string ReadWholeFile(const std::filesystem::path& path, size_t maxSize) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) Fail("Не удалось открыть файл", path, ec.value());
    if (size > maxSize)
        throw std::runtime_error("Файл \"" + path.string() + "\" слишком велик (" +
                                 std::to_string(size) + " байт)");
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) Fail("Не удалось открыть файл", path, errno);
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
    if (got != bytes.size() || std::fgetc(f.get()) != EOF)
        throw std::runtime_error("Файл \"" + path.string() + "\" изменился во время чтения");
    return bytes;
}

// The new content becomes visible all at once or not at all: written and synced beside the
// target, given the old file's mode, renamed over it, and the rename synced in the folder.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
    const fs::path target = SaveTarget(path);
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    // A replaced file keeps its mode; while it is written the copy is private to its owner.
    // A new file gets the ordinary mode the process's umask allows.
    TempFile tmp(target, replacing ? S_IRUSR | S_IWUSR : 0666);
    {
        FileSizeSignalGuard guard;
        if (!WriteAll(tmp.fd(), bytes)) Fail("Ошибка записи файла", path, errno);
    }
    if (replacing) {
        // The group may differ from the writer's (a shared folder); an owner can set it back.
        if (old.st_gid != ::getegid()) (void)::fchown(tmp.fd(), static_cast<uid_t>(-1), old.st_gid);
        if (::fchmod(tmp.fd(), old.st_mode & 07777) != 0) Fail("Ошибка записи файла", path, errno);
    }
    if (::fsync(tmp.fd()) != 0) Fail("Ошибка записи файла", path, errno);
    if (!tmp.close()) Fail("Ошибка записи файла", path, errno);
    if (::rename(tmp.path().c_str(), target.c_str()) != 0)
        Fail("Не удалось сохранить файл", path, errno);
    tmp.release();
    SyncFolder(target.parent_path(), path);
}

}  // namespace zentra::os
