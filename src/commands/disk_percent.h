#pragma once
// How full a disk is, as the information screen writes it.

#include <cstdint>

#include "common/counted_string.h"

// (1 - free / size) * 100 with exactly two decimals, right-aligned in at least
// five columns: " 5.50", "55.50", "100.00". The decimal point is a point under
// every locale. A size of 0 (a file system that reports no size) and a
// rejected drive (-1 for both) give " 0.00".
CountedString<32> DiskPercentText(std::int64_t freeBytes, std::int64_t sizeBytes);
