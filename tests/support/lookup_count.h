#pragma once
// Counts the look-ups of single entries that the program asks of the host
// (statx, fstatat, faccessat), by standing in front of the C library's own
// functions of those names in the test program. Counting is off but while a
// LookUpCount lives; threads are counted too.

#include <cstddef>

class LookUpCount {
public:
    LookUpCount();
    ~LookUpCount();
    LookUpCount(const LookUpCount&) = delete;
    LookUpCount& operator=(const LookUpCount&) = delete;

    std::size_t Count() const;
};
