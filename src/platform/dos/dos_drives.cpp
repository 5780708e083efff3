#include "platform/dos/dos_drives.h"

#include <unistd.h>

#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_image_volume.h"

DosDrive DosDrives[DosDriveCount];
int DosCurrentDrive = 2;

int DosDriveOfNumber(int number) {
    if (number == 0) return DosCurrentDrive;
    if (number < 1 || number > DosDriveCount) return -1;
    return number - 1;
}

bool DosDriveValid(int drive) {
    return drive >= 0 && drive < DosDriveCount && DosDrives[drive].Valid;
}

std::string DosHostPath(int drive, const std::vector<std::string>& hostNames) {
    std::string path = DosDrives[drive].Root;
    for (const std::string& name : hostNames) path = DosJoinHost(path, name);
    return path;
}

bool DosFollowHostCwd() {
    if (!DosDriveValid(DosCurrentDrive)) return false;
    // A program cannot start from inside a disk image: while one is the
    // current drive, the host working directory stays where it was.
    if (DosImageOf(DosCurrentDrive) != nullptr) return true;
    const DosDrive& d = DosDrives[DosCurrentDrive];
    return chdir(DosHostPath(DosCurrentDrive, d.Cwd).c_str()) == 0;
}
