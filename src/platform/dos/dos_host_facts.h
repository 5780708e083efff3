#pragma once
// Only the DOS view's own files use this.
//
// Facts of host paths that the DOS view asks in more than one place.

#include <cstdint>
#include <string>
#include <string_view>

// Whether the path leads to a directory, symbolic links followed.
bool DosIsHostDirectory(const std::string& hostPath);

// The path with every link resolved; empty when it leads nowhere.
std::string DosRealPath(std::string_view hostPath);

// The sizes of floppy disk images, in KiB, the largest last (2.88 MB).
constexpr long DosFloppyKiB[] = {160, 180, 320, 360, 720, 1200, 1440, 2880};
constexpr std::int64_t DosLargestFloppyBytes = 2880 * 1024;
