#pragma once
// Only the DOS view's own files use this.
//
// The DOS attribute byte of a host entry. A file is read-only when its owner's
// write bit is clear, it is immutable or append-only, or the user may not
// write it; that is checked here, not left to the kernel, so the rule holds
// for root too.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

// What a search knows of the file system of its directory, so that the write
// check of each entry needs no extra call where the answer is plain.
struct DosFsHint {
    dev_t Dev = 0;
    bool ReadOnly = false;
    uid_t User = 0;  // the effective user, asked once for the whole search
};

// Reads the hint for the directory dirFd; false when it cannot be had.
bool DosFsHintOf(int dirFd, DosFsHint& hint);

// Attribute byte of the entry name in the directory dirFd (AT_FDCWD with a
// path); st receives the host's view of it (symbolic links followed). An entry
// that cannot be followed is a system entry.
std::uint8_t DosAttributesOf(int dirFd, const char* name, struct stat& st, const DosFsHint* hint = nullptr);

// The hidden bit comes from the host name alone.
bool DosHiddenName(const std::string& hostName);

// The DOS packed date and time (date in the high word) of a host time.
std::uint32_t DosPackedTime(time_t when);
