// The paper list of the page settings: 78 entries selected by index, each with the printer
// paper code it stands for and its size.
#pragma once

#include <span>

namespace zentra::report {

struct TPaperFormat {
    const char* Name;  // ASCII
    int Code;          // printer paper code
    double WidthMm, HeightMm;
    double WidthIn, HeightIn;
};

inline constexpr int kPaperCount = 78;
inline constexpr int kDefaultPaperIndex = 7;  // A4

std::span<const TPaperFormat> PaperFormats();

// True for an index into the list.
inline bool ValidPaperIndex(int index) {
    return index >= 0 && index < kPaperCount;
}

}  // namespace zentra::report
