#pragma once
// Only the commands' own files use this.
//
// How full a disk is, as the information screen shows it.

#include <cstdint>

// (1 - free / size) * 100. A size of 0 (a file system that reports none)
// gives 0 instead of a division by zero, as does a rejected drive (-1 for
// both figures).
double DiskPercentFull(std::int64_t freeBytes, std::int64_t sizeBytes);
