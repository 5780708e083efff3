#pragma once
// The DOS attribute byte of a host entry. A file is read-only as a file
// server maps it: when its owner's write bit is clear, it is immutable or
// append-only, or its file system is mounted read-only. The answer is the
// same for every user, root included; what the host lets this user do to a
// file that is not read-only (read it, rename it, erase it) is the host's to
// say when that is tried.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

// What a search knows of the file system of its directory, so that the
// read-only mount of each entry needs no extra call: an entry on the
// directory's own device is taken to be on its mount. That misses only a
// read-only bind mount of the same device, reached through a link or bound
// over the file itself.
struct HostFsHint {
    dev_t Dev = 0;
    bool ReadOnly = false;
};

// Reads the hint for the directory dirFd; false when it cannot be had.
bool HostFsHintOf(int dirFd, HostFsHint& hint);

// Attribute byte of the entry name in the directory dirFd (AT_FDCWD with a
// path); st receives the host's view of it (symbolic links followed). An entry
// that cannot be followed is a system entry.
std::uint8_t HostAttributesOf(int dirFd, const char* name, struct stat& st, const HostFsHint* hint = nullptr);

// The hidden bit comes from the host name alone.
bool HostHiddenName(const std::string& hostName);

// The DOS packed date and time (date in the high word) of a host time.
std::uint32_t HostPackedTime(time_t when);
