// The drive kinds: the one place where a root becomes a volume, a line for
// each kind.

#include "platform/dos/dos_volume.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_cd_volume.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_host_volume.h"
#include "platform/dos/dos_image_volume.h"

namespace {

// Whether path leads to a directory, or to a regular file that may hold a
// disk image; symbolic links followed.
bool NamesDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool NamesFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::unique_ptr<DosVolume> DosMakeVolume(int drive, const std::string& root, std::string& why) {
    if (NamesDirectory(root)) return DosMakeHostVolume(drive);
    if (!NamesFile(root)) {
        // A path that leads nowhere says why, as the host's tools do; one that
        // leads to something else (a device, a pipe) is no directory.
        struct stat st;
        why = stat(root.c_str(), &st) != 0 ? std::strerror(errno) : "not a directory";
        return nullptr;
    }
    if (std::unique_ptr<DosVolume> fat = DosMakeImageVolume(drive, root, why)) return fat;
    std::string notIso;
    if (std::unique_ptr<DosVolume> cd = DosMakeCdVolume(drive, root, notIso)) return cd;
    return nullptr;
}

DosVolume& DosVolumeOf(int drive) {
    if (!DosDriveValid(drive)) return DosNoDriveVolume();
    return *DosDrives[drive].Volume;
}
