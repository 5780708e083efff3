// What each drive is to the emulator, and the disk images handed to it for a
// run and taken back after: the one place a run asks the drive table about
// drive kinds.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_emulator.h"
#include "platform/dos/dos_host_facts.h"
#include "platform/dos/dos_volume.h"

namespace {

// DOSBox 0.74 knows an image as a floppy by its size alone.
bool FloppySized(long long bytes) {
    for (long kib : DosFloppyKiB) {
        if (bytes == kib * 1024LL) return true;
    }
    return false;
}

EmulatorDrive ImageDrive(char letter, const DosEmulatorMount& m) {
    EmulatorDrive d{letter, DosEmulatorKind::NotMountable, m.HostPath, ""};
    struct stat st;
    if (stat(m.HostPath.c_str(), &st) != 0) {
        d.Why = "an image that cannot be read";
    } else if (m.FatBits == 32) {
        d.Why = "FAT32, which DOSBox 0.74 cannot mount";
    } else if (m.SectorSize != 512) {
        d.Why = "sectors other than 512 bytes, which DOSBox 0.74 cannot mount";
    } else if (m.HeldByOther) {
        // The emulator would write it behind the back of the program that holds it.
        d.Why = "in use by another program";
    } else if (m.Kind == DosEmulatorKind::HardDiskImage) {
        d.Kind = DosEmulatorKind::HardDiskImage;
    } else if (FloppySized(st.st_size)) {
        d.Kind = DosEmulatorKind::FloppyImage;
    } else {
        d.Why = "an unpartitioned image of no floppy size, which DOSBox 0.74 cannot mount";
    }
    return d;
}

}  // namespace

std::vector<EmulatorDrive> EmulatorDrives() {
    std::vector<EmulatorDrive> drives;
    for (int drive = 0; drive < DosDriveCount; ++drive) {
        if (!DosDriveValid(drive)) continue;
        char letter = static_cast<char>('A' + drive);
        DosEmulatorMount m = DosVolumeOf(drive).EmulatorMount();
        switch (m.Kind) {
            case DosEmulatorKind::FloppyImage:
            case DosEmulatorKind::HardDiskImage:
                drives.push_back(ImageDrive(letter, m));
                break;
            case DosEmulatorKind::HostDirectory:
                if (letter == 'Z') {
                    drives.push_back({letter, DosEmulatorKind::NotMountable, m.HostPath, "the emulator's own drive"});
                } else {
                    drives.push_back({letter, DosEmulatorKind::HostDirectory, m.HostPath, ""});
                }
                break;
            case DosEmulatorKind::CdImage:
                drives.push_back({letter, DosEmulatorKind::CdImage, m.HostPath, ""});
                break;
            case DosEmulatorKind::NotMountable:
                drives.push_back({letter, DosEmulatorKind::NotMountable, m.HostPath, "a drive the emulator cannot mount"});
                break;
        }
    }
    return drives;
}

void EmulatorHandOverImages() {
    DosHandOverDrives();
}

void EmulatorTakeBackImages() {
    DosTakeBackDrives();
}
