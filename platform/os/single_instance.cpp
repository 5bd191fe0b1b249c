/*
 * Holds an exclusive, non-blocking flock on a lock file through the descriptor kept in fd_ until
 * destruction.
 */
#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zentra::os {

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) close(fd_);
}

LockResult SingleInstanceLock::acquire(const std::filesystem::path& lockFile, std::string* error) {
    // A repeat call after success returns Acquired without opening the file again.
    if (fd_ >= 0) return LockResult::Acquired;
    const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return LockResult::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        // The descriptor is closed on every failure, so fd_ stays -1 and acquire can be retried.
        close(fd);
        if (e == EWOULDBLOCK) return LockResult::HeldElsewhere;
        if (error) *error = std::strerror(e);
        return LockResult::Failed;
    }
    fd_ = fd;
    return LockResult::Acquired;
}

}  // namespace zentra::os
