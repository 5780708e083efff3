#include "platform/dos/dos_drives.h"

#include <unistd.h>

#include "platform/host/host_directory.h"
#include "platform/process/terminate.h"

// Never destroyed: a signal that ends the program runs the exit hooks, which
// read the drives' volumes, also while static objects are being destroyed.
DosDrive (&DosDrives)[DosDriveCount] = *new DosDrive[1][DosDriveCount];
int DosCurrentDrive = 2;

namespace {

// A created file that is not closed yet is dropped from its disk when the
// program ends meanwhile, whatever ends it.
void DropCreatedFiles() {
    for (DosDrive& d : DosDrives) {
        if (d.Volume != nullptr) d.Volume->DropCreatedAtEnd();
    }
}

}  // namespace

int DosDriveOfNumber(int number) {
    if (number == 0) return DosCurrentDrive;
    if (number < 1 || number > DosDriveCount) return -1;
    return number - 1;
}

bool DosDriveValid(int drive) {
    return drive >= 0 && drive < DosDriveCount && DosDrives[drive].Volume != nullptr;
}

bool DosMakeDrive(int drive, const std::string& root, std::string& why) {
    static bool hooked = false;
    if (!hooked) {
        SysAddSignalSafeExitHook(DropCreatedFiles);
        hooked = true;
    }
    DosDrive& d = DosDrives[drive];
    if (d.Volume != nullptr && d.Root == root) return true;
    DosDropDrive(drive);
    d.Volume = DosMakeVolume(drive, root, why);
    if (d.Volume == nullptr) return false;
    d.Root = root;
    return true;
}

void DosDropDrive(int drive) {
    DosDrives[drive] = DosDrive();
}

void DosHandOverDrives() {
    for (DosDrive& d : DosDrives) {
        if (d.Volume != nullptr) d.Volume->HandOver();
    }
}

void DosTakeBackDrives() {
    for (DosDrive& d : DosDrives) {
        if (d.Volume != nullptr) d.Volume->TakeBack();
    }
}

bool DosHostRoot(int drive, std::string& root) {
    if (!DosDriveValid(drive)) return false;
    DosPath path;
    path.Drive = drive;
    return DosVolumeOf(drive).HostPathOf(path, root);
}

std::string DosHostPath(int drive, const std::vector<std::string>& hostNames) {
    std::string path = DosDrives[drive].Root;
    for (const std::string& name : hostNames) path = HostJoinHost(path, name);
    return path;
}

bool DosFollowHostCwd() {
    if (!DosDriveValid(DosCurrentDrive)) return false;
    std::string host;
    if (!DosVolumeOf(DosCurrentDrive).HostCwd(host)) return true;
    return chdir(host.c_str()) == 0;
}
