// One running copy per program folder: an exclusive flock() on a lock file, held for the life
// of the process (the kernel drops it when the process ends, however it ends).
#pragma once

#include <filesystem>
#include <string>

namespace zentra::os {

enum class LockResult {
    Acquired,       // this process now holds the lock
    HeldElsewhere,  // another process holds it
    Failed,         // the lock file could not be created or locked: nothing is known
};

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the lock. On Failed, `error` (when given) receives the system's reason; the caller
    // must not go on as if it were the only copy.
    LockResult acquire(const std::filesystem::path& lockFile, std::string* error = nullptr);
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace zentra::os
