// The range of pages a print run or PDF export covers, and its command-line options.
#pragma once

#include <charconv>
#include <climits>
#include <cstring>
#include <string>

namespace zentra::report {

// Pages to print, 1-based and inclusive; To past the end stops at the last page.
struct TPrintRange {
    int From = 1;
    int To = INT_MAX;
};

// Reads "--from N" / "--to M" at argv[i] (advancing i); false when argv[i] is neither. Sets bad
// when the value is missing or not a positive number.
inline bool ReadRangeOption(int argc, char** argv, int& i, TPrintRange& range, bool& bad) {
    const std::string a = argv[i];
    if (a != "--from" && a != "--to") return false;
    if (i + 1 >= argc) {
        bad = true;
        return true;
    }
    const char* v = argv[++i];
    int n = 0;
    auto res = std::from_chars(v, v + std::strlen(v), n);
    if (res.ec != std::errc() || *res.ptr != '\0' || n < 1) {
        bad = true;
        return true;
    }
    (a == "--from" ? range.From : range.To) = n;
    return true;
}

}  // namespace zentra::report
