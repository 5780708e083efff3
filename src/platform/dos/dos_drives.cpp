#include "platform/dos/dos_drives.h"

#include <unistd.h>

#include <memory>

#include "platform/process/terminate.h"

int DosCurrentDrive = 2;

namespace {

// Never destroyed: a signal that ends the program runs the exit hooks, which
// read the drives' volumes, also while static objects are being destroyed.
std::unique_ptr<DosVolume> (&drives)[DosDriveCount] = *new std::unique_ptr<DosVolume>[1][DosDriveCount];

// A created file that is not closed yet is dropped from its disk when the
// program ends meanwhile, whatever ends it.
void DropCreatedFiles() {
    for (std::unique_ptr<DosVolume>& volume : drives) {
        if (volume != nullptr) volume->DropCreatedAtEnd();
    }
}

// The volume of a number that names no drive: every call fails as for an
// invalid drive, and it is nothing to an emulator.
class NoDriveVolume final : public DosVolume {
public:
    NoDriveVolume() : DosVolume("") {}
    std::uint16_t Lookup(const DosPath&, DosNode&) override { return DosInvalidDrive; }
    std::uint16_t StartSearch(const DosPath&, std::string_view, std::uint8_t, std::unique_ptr<DosSearch>&) override {
        return DosInvalidDrive;
    }
    bool CwdView(std::vector<DosPart>&) override { return false; }
    std::uint16_t ChangeDir(const DosPath&) override { return DosInvalidDrive; }
    void ToRoot() override {}
    std::uint16_t OpenRead(const DosPath&, std::unique_ptr<DosFile>&) override { return DosInvalidDrive; }
    std::uint16_t Create(const DosPath&, std::unique_ptr<DosFile>&) override { return DosInvalidDrive; }
    std::uint16_t Rename(const DosPath&, const DosPath&) override { return DosInvalidDrive; }
    std::uint16_t Erase(const DosPath&) override { return DosInvalidDrive; }
    std::uint16_t MakeDir(const DosPath&) override { return DosInvalidDrive; }
    std::uint16_t RemoveDir(const DosPath&) override { return DosInvalidDrive; }
    std::int64_t FreeBytes() override { return -1; }
    std::int64_t TotalBytes() override { return -1; }
    DosEmulatorMount EmulatorMount() override { return {}; }
    DosEmulatorName EmulatorName(const DosPath&) override { return {}; }
};

}  // namespace

int DosDriveOfNumber(int number) {
    if (number == 0) return DosCurrentDrive;
    if (number < 1 || number > DosDriveCount) return -1;
    return number - 1;
}

bool DosDriveValid(int drive) {
    return drive >= 0 && drive < DosDriveCount && drives[drive] != nullptr;
}

DosVolume& DosVolumeOf(int drive) {
    static NoDriveVolume none;
    if (!DosDriveValid(drive)) return none;
    return *drives[drive];
}

bool DosMakeDrive(int drive, const std::string& root, std::string& why) {
    static bool hooked = false;
    if (!hooked) {
        SysAddSignalSafeExitHook(DropCreatedFiles);
        hooked = true;
    }
    if (drives[drive] != nullptr && drives[drive]->Source() == root) return true;
    DosDropDrive(drive);
    drives[drive] = DosMakeVolume(root, why);
    return drives[drive] != nullptr;
}

void DosDropDrive(int drive) {
    drives[drive].reset();
}

void DosHandOverDrives() {
    for (std::unique_ptr<DosVolume>& volume : drives) {
        if (volume != nullptr) volume->HandOver();
    }
}

void DosTakeBackDrives() {
    for (std::unique_ptr<DosVolume>& volume : drives) {
        if (volume != nullptr) volume->TakeBack();
    }
}

void DosServeDrives(bool serving) {
    for (std::unique_ptr<DosVolume>& volume : drives) {
        if (volume != nullptr) volume->Serving(serving);
    }
}

bool DosHostRoot(int drive, std::string& root) {
    if (!DosDriveValid(drive)) return false;
    DosPath path;
    path.Drive = drive;
    return DosVolumeOf(drive).HostPathOf(path, root);
}

bool DosFollowHostCwd() {
    if (!DosDriveValid(DosCurrentDrive)) return false;
    std::string host;
    if (!DosVolumeOf(DosCurrentDrive).HostCwd(host)) return true;
    return chdir(host.c_str()) == 0;
}
