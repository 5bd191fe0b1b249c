// The Qt half answers its callers through a message buffer of theirs: one way to fill it.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

namespace kelvo::automation {

// Copies a message into the caller's buffer, cut to fit and always terminated.
inline void Tell(const std::string& text, char* message, size_t size) {
    if (!message || size == 0) return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

}  // namespace kelvo::automation
