// Disk figures of a drive, from the file system that holds its root, or
// from the disk image that is the drive.

#include <sys/statvfs.h>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_image.h"

namespace {

bool DriveStats(std::uint8_t drive, struct statvfs& st) {
    int d = DosDriveOfNumber(drive);
    return DosDriveValid(d) && statvfs(DosDrives[d].Root.c_str(), &st) == 0;
}

}  // namespace

std::int64_t SysDiskFree(std::uint8_t drive) {
    if (FatVolume* image = DosImageOf(DosDriveOfNumber(drive))) return image->FreeBytes();
    struct statvfs st;
    if (!DriveStats(drive, st)) return -1;
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

std::int64_t SysDiskSize(std::uint8_t drive) {
    if (FatVolume* image = DosImageOf(DosDriveOfNumber(drive))) return image->TotalBytes();
    struct statvfs st;
    if (!DriveStats(drive, st)) return -1;
    return static_cast<std::int64_t>(st.f_blocks) * static_cast<std::int64_t>(st.f_frsize);
}
