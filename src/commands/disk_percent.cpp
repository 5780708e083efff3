/*
 * Turns free and total bytes into percent used: 25 of 100 gives 75.
 */
#include "commands/disk_percent.h"

double DiskPercentFull(std::int64_t freeBytes, std::int64_t sizeBytes) {
    if (sizeBytes == 0) return 0.0;
    return (1.0 - static_cast<double>(freeBytes) / static_cast<double>(sizeBytes)) * 100.0;
}
