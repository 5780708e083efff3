#pragma once
// Only the ZIP library's own files use this.
//
// What tells that the archive is no longer the one last read or written: the
// file its path names (device and inode), its size, its modify and change
// times. Times alone may miss a change: a file system may keep them to the
// second or two, and a change within that tick of the one stamped leaves
// them as they were. So while the stamped times lie within kZipRacySeconds
// of the moment the stamp was taken, the stamp also holds a digest of the
// file's last bytes, where the central directory and its end record lie
// (any writer rewrites them), and is compared by them too.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

constexpr std::time_t kZipRacySeconds = 3;

struct ZipStamp {
    bool Present = false;  // the path named a file
    dev_t Device = 0;
    ino_t Inode = 0;
    std::uint64_t Size = 0;
    struct timespec Modified {};
    struct timespec Changed {};
    bool Racy = false;          // the times may hide a change: the digest counts
    std::uint64_t TailBytes = 0;  // how much of the end the digest covers
    std::uint64_t Digest = 0;
};

// The stamp of the open file; tailBytes is how much of its end a digest
// covers when it is needed (cut to the file's size).
ZipStamp ZipStampOf(int fd, std::uint64_t tailBytes);
// Whether the file at path is still the one stamped. A stamp that holds once
// its times are old enough to show any later change needs no digest again.
bool ZipStampHolds(const std::string& path, ZipStamp& stamp);
