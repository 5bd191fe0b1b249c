// Reads update packages (zip archives) as hostile input: member names decoded from CP866
// unless the archive flags them as UTF-8, sizes counted while inflating (declared sizes are
// never trusted), and caps per member, per archive and on the number of members.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentra::updates {

// Any failure to read a package: damaged archive, member over a cap, undecipherable member.
class PackageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PackageLimits {
    uint64_t maxMemberBytes = 256ull << 20;  // inflated bytes of one member
    uint64_t maxArchiveBytes = 2ull << 30;   // inflated bytes of all members read
    uint64_t maxMembers = 1'000'000;
};

struct PackageMember {
    uint64_t index = 0;
    std::string name;     // UTF-8, as decoded
    std::string rawName;  // bytes as stored
    bool utf8Flag = false;
};

class PackageReader {
  public:
    PackageReader();
    ~PackageReader();
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    // Opens the archive and lists its members in stored order. Throws PackageError.
    void open(const std::string& path, const PackageLimits& limits = {});
    // The same over bytes in memory (the fuzz target reads packages this way).
    void openMemory(std::string bytes, const PackageLimits& limits = {});
    void close();
    bool isOpen() const;

    const std::vector<PackageMember>& members() const { return members_; }
    // The first member whose decoded name equals `name` exactly, or null.
    const PackageMember* find(const std::string& name) const;

    // Inflates one member, counting its bytes against the caps. Throws PackageError.
    std::string read(const PackageMember& member);
    // Inflates and deciphers one member with the workstation key (stream form, no Base64).
    std::string readDeciphered(const PackageMember& member);

    uint64_t bytesRead() const { return total_; }

  private:
    void list();
    struct Archive;
    std::unique_ptr<Archive> archive_;
    std::string memory_;
    PackageLimits limits_;
    std::vector<PackageMember> members_;
    uint64_t total_ = 0;
};

}  // namespace zentra::updates
