// Disk figures of a drive: of the file system that holds a host drive's
// root, or of the disk image that is the drive.

#include <sys/statvfs.h>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_host_volume.h"

namespace {

bool DriveStats(int drive, struct statvfs& st) {
    return DosDriveValid(drive) && statvfs(DosDrives[drive].Root.c_str(), &st) == 0;
}

}  // namespace

std::int64_t HostVolume::FreeBytes() {
    struct statvfs st;
    if (!DriveStats(drive_, st)) return -1;
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

std::int64_t HostVolume::TotalBytes() {
    struct statvfs st;
    if (!DriveStats(drive_, st)) return -1;
    return static_cast<std::int64_t>(st.f_blocks) * static_cast<std::int64_t>(st.f_frsize);
}

std::int64_t SysDiskFree(std::uint8_t drive) {
    return DosVolumeOf(DosDriveOfNumber(drive)).FreeBytes();
}

std::int64_t SysDiskSize(std::uint8_t drive) {
    return DosVolumeOf(DosDriveOfNumber(drive)).TotalBytes();
}
