// Disk figures of a drive, as its volume has them.

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_volume.h"

std::int64_t SysDiskFree(std::uint8_t drive) {
    int d = DosDriveOfNumber(drive);
    return DosDriveValid(d) ? DosVolumeOf(d).FreeBytes() : -1;
}

std::int64_t SysDiskSize(std::uint8_t drive) {
    int d = DosDriveOfNumber(drive);
    return DosDriveValid(d) ? DosVolumeOf(d).TotalBytes() : -1;
}
