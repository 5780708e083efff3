// A disk image named on the command line made a drive of its own: a FAT
// image or a CD image.

#include <sys/stat.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_host_facts.h"
#include "platform/dos/dos_volume.h"

namespace {

std::string Root(int drive) {
    std::string root(1, static_cast<char>('A' + drive));
    return root + ":\\";
}

// The first free letter from D:, or -1.
int FreeLetter() {
    constexpr int D = 3;
    for (int drive = D; drive < DosDriveCount; ++drive) {
        if (!DosDriveValid(drive)) return drive;
    }
    return -1;
}

}  // namespace

bool SysDriveOfImage(std::string_view hostPath, std::string& dosRoot) {
    std::string real = DosRealPath(hostPath);
    struct stat st;
    if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    for (int drive = 0; drive < DosDriveCount; ++drive) {
        if (DosDriveValid(drive) && DosRealPath(DosVolumeOf(drive).Source()) == real) {
            dosRoot = Root(drive);
            return true;
        }
    }
    int drive = FreeLetter();
    std::string why;
    // A regular file that holds no image makes no drive: it stays a file on
    // the drive that holds it.
    if (drive < 0 || !DosMakeDrive(drive, real, why)) return false;
    // A floppy disk's image (no partition table, at most 2.88 MB) is A:, as
    // the floppy drive was, when A: is free; a larger FAT image or a CD image
    // keeps the letter from D: on.
    constexpr int A = 0;
    if (!DosDriveValid(A) && DosVolumeOf(drive).FloppyDisk()) {
        DosDropDrive(drive);
        if (DosMakeDrive(A, real, why)) {
            drive = A;
        } else if (!DosMakeDrive(drive, real, why)) {
            return false;
        }
    }
    dosRoot = Root(drive);
    return true;
}
