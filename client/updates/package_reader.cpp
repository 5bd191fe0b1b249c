/*
 * Wraps libzip to open an update package from a file or from bytes in memory, list its members
 * once at open time and inflate single members on request. open and openMemory both start with
 * close, store the caps and then call list, which fills members_ with decoded names; read and
 * readDeciphered work from that listing by member index. total_ sums the inflated bytes of every
 * read since the last open, so the archive cap limits all members read together rather than any
 * one of them. Every failure reaches the caller as PackageError.
 */
#include "package_reader.h"

#include <zip.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "crypt.h"
#include "encodings.h"
#include "text/cp1251.h"

namespace zentra::updates {

namespace {

constexpr const char* kInvalidFormat = "Invalid file format";

// The text is copied out before zip_error_fini releases the error, so `error` must not be used
// after this call.
std::string zipMessage(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

}  // namespace

// Owns the libzip handle; zip_discard closes it without writing anything back, and runs both from
// close() and when the reader is destroyed.
struct PackageReader::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

PackageReader::PackageReader() = default;
PackageReader::~PackageReader() = default;

// Opens a package file; a missing or damaged archive fails with libzip's reason.
void PackageReader::open(const std::string& path, const PackageLimits& limits) {
    // Closing first drops the earlier archive, member list, memory buffer and byte count, so a
    // reopened reader never mixes old members or old totals into the new listing.
    close();
    limits_ = limits;
    int code = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks of the archive structure, so some
    // damaged archives are refused here rather than part-way through reading.
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        zip_error_t error;
        // zip_open reports failure only as an integer code; wrapping it in a zip_error_t gives
        // zipMessage a readable reason.
        zip_error_init_with_code(&error, code);
        throw PackageError("Ошибка открытия архива <" + path + ">: " + zipMessage(&error));
    }
    archive_ = std::make_unique<Archive>();
    archive_->zip = zip;
    list();
}

// Opens a package held in memory; the bytes live as long as the reader.
void PackageReader::openMemory(std::string bytes, const PackageLimits& limits) {
    close();
    limits_ = limits;
    // The buffer source reads memory_ in place and, with freep 0, never frees it; memory_ must
    // stay untouched while the archive is open, which close keeps by resetting archive_ before
    // clearing memory_.
    memory_ = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(memory_.data(), memory_.size(), 0, &error);
    if (!source) throw PackageError("Ошибка открытия архива: " + zipMessage(&error));
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        // When zip_open_from_source fails the source is still owned here and must be freed; after
        // success the zip handle owns it.
        zip_source_free(source);
        throw PackageError("Ошибка открытия архива: " + zipMessage(&error));
    }
    zip_error_fini(&error);
    archive_ = std::make_unique<Archive>();
    archive_->zip = zip;
    list();
}

void PackageReader::close() {
    archive_.reset();
    members_.clear();
    memory_.clear();
    total_ = 0;
}

bool PackageReader::isOpen() const {
    return archive_ != nullptr;
}

// Lists members in stored order with their names decoded. The UTF-8 flag (bit 11) is not
// exposed by libzip; its strict decoding returns the raw bytes unchanged exactly when the flag
// is set (otherwise it converts from CP437, which changes every non-ASCII byte).
void PackageReader::list() {
    const zip_int64_t count = zip_get_num_entries(archive_->zip, 0);
    if (count < 0) throw PackageError(kInvalidFormat);
    // The count is checked before reserve, so a header claiming a huge number of entries is
    // refused before any allocation is made for it.
    if (static_cast<uint64_t>(count) > limits_.maxMembers)
        throw PackageError("Слишком много файлов в архиве: " + std::to_string(count));
    members_.reserve(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive_->zip, i, ZIP_FL_ENC_RAW);
        if (!raw) throw PackageError(kInvalidFormat);
        PackageMember m;
        m.index = static_cast<uint64_t>(i);
        m.rawName = raw;
        // A pure-ASCII name reads the same in CP866 and UTF-8, so it needs no decoding and its
        // utf8Flag stays false.
        const bool ascii = std::all_of(m.rawName.begin(), m.rawName.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            m.name = m.rawName;
        } else {
            const char* strict = zip_get_name(archive_->zip, i, ZIP_FL_ENC_STRICT);
            // A null strict name counts as unflagged and falls through to CP866 decoding.
            m.utf8Flag = strict && m.rawName == strict;
            if (m.utf8Flag) {
                // A name flagged UTF-8 that is not: kept as bytes no file name can match.
                m.name = text::isValidUtf8(m.rawName) ? m.rawName : std::string();
            } else {
                // Unflagged non-ASCII bytes are taken as CP866, so a name that writePackage stored
                // in CP866 comes back here as the same UTF-8 text.
                m.name = cp866ToUtf8(m.rawName);
            }
        }
        members_.push_back(std::move(m));
    }
}

// An empty `name` never matches, so a member whose flagged name failed UTF-8 validation, and was
// given an empty name, cannot be found by any lookup.
const PackageMember* PackageReader::find(const std::string& name) const {
    for (const auto& m : members_)
        if (!name.empty() && m.name == name) return &m;
    return nullptr;
}

// Inflates in chunks and stops at the first byte over a cap, whatever the header declared.
std::string PackageReader::read(const PackageMember& member) {
    // Precondition: open or openMemory succeeded; the member must come from this reader's current
    // listing.
    assert(archive_);
    zip_file_t* file = zip_fopen_index(archive_->zip, member.index, 0);
    if (!file) {
        throw PackageError("Ошибка чтения файла <" + member.name +
                           "> из архива: " + zip_strerror(archive_->zip));
    }
    std::string data;
    zip_stat_t st;
    // The reserve is capped at 1 MiB whatever the header declares, so a forged size costs at most
    // that up front; the real size is enforced in the loop.
    if (zip_stat_index(archive_->zip, member.index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        data.reserve(static_cast<size_t>(std::min<uint64_t>(st.size, 1u << 20)));
    char chunk[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            const std::string why = zip_file_strerror(file);
            zip_fclose(file);
            throw PackageError("Ошибка чтения файла <" + member.name + "> из архива: " + why);
        }
        if (n == 0) break;
        // Both caps are checked before a 64 KiB chunk is appended; with a 256 MiB member cap, the
        // chunk that would take the member past that size throws, even if the header declared a
        // small size.
        if (data.size() + n > limits_.maxMemberBytes) {
            zip_fclose(file);
            throw PackageError("Файл <" + member.name + "> в архиве больше допустимого размера (" +
                               std::to_string(limits_.maxMemberBytes >> 20) + " Мб)");
        }
        // total_ grows only by appended chunks, so earlier chunks of a member refused here stay
        // counted in the archive total.
        if (total_ + n > limits_.maxArchiveBytes) {
            zip_fclose(file);
            throw PackageError("Содержимое архива больше допустимого размера (" +
                               std::to_string(limits_.maxArchiveBytes >> 20) + " Мб)");
        }
        data.append(chunk, static_cast<size_t>(n));
        total_ += static_cast<uint64_t>(n);
    }
    // A nonzero close result still fails the read even though all bytes have arrived.
    if (zip_fclose(file) != 0)
        throw PackageError("Ошибка чтения файла <" + member.name + "> из архива");
    return data;
}

std::string PackageReader::readDeciphered(const PackageMember& member) {
    const std::string cipher = read(member);
    try {
        // Cipher failures are rethrown as PackageError, so callers catch one type for anything
        // that goes wrong with a package.
        return app::decipherStream(cipher, app::CryptKey::Workstation);
    } catch (const app::CryptError& e) {
        throw PackageError(e.what());
    }
}

}  // namespace zentra::updates
