// Little-endian reading and writing for the settings file and the component streams. Every
// read is checked against the bytes left; a failed check throws the reader's error type with
// the offset, so damaged input never reads past its end or sizes an allocation.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zentra::formsetup {

template <class Error>
class ByteCursor {
  public:
    explicit ByteCursor(std::string_view bytes) : data_(bytes) {}

    size_t position() const { return pos_; }
    size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }

    // Fails unless n more bytes are present.
    void need(size_t n, const char* what) const {
        if (n > remaining())
            throw Error(std::string("обрыв данных (") + what + ") на смещении " +
                        std::to_string(pos_));
    }
    std::string_view take(size_t n, const char* what) {
        need(n, what);
        std::string_view v = data_.substr(pos_, n);
        pos_ += n;
        return v;
    }
    uint8_t u8(const char* what) { return static_cast<uint8_t>(take(1, what)[0]); }
    uint8_t peek(const char* what) const {
        need(1, what);
        return static_cast<uint8_t>(data_[pos_]);
    }
    // An unsigned little-endian integer of `size` bytes (1 to 8).
    uint64_t uint(size_t size, const char* what) {
        std::string_view b = take(size, what);
        uint64_t v = 0;
        for (size_t i = size; i-- > 0;)
            v = (v << 8) | static_cast<uint8_t>(b[i]);
        return v;
    }
    int32_t i32(const char* what) { return static_cast<int32_t>(uint(4, what)); }
    int64_t i64(const char* what) { return static_cast<int64_t>(uint(8, what)); }

  private:
    std::string_view data_;
    size_t pos_ = 0;
};

// Appends `size` little-endian bytes of v.
inline void putUint(std::string& out, uint64_t v, size_t size) {
    for (size_t i = 0; i < size; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace zentra::formsetup
