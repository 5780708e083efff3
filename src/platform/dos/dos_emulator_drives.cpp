// What each drive is to the emulator, and the disk images handed to it for a
// run and taken back after: the one place a run asks the drive table about
// drive kinds.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_emulator.h"
#include "platform/dos/dos_image_volume.h"

namespace {

// Image sizes DOSBox 0.74 knows as floppies, in KiB.
constexpr long FloppyKiB[] = {160, 180, 320, 360, 720, 1200, 1440, 2880};

bool FloppySized(long long bytes) {
    for (long kib : FloppyKiB) {
        if (bytes == kib * 1024LL) return true;
    }
    return false;
}

// Images whose lock dosfm gave up for the run.
bool handedOver[DosDriveCount];

EmulatorDrive ImageDrive(char letter, const std::string& path, const FatVolume& fat) {
    EmulatorDrive d{letter, EmulatorMount::None, path, ""};
    FatLayout layout = fat.Layout();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        d.Why = "an image that cannot be read";
    } else if (layout.Bits == 32) {
        d.Why = "FAT32, which DOSBox 0.74 cannot mount";
    } else if (layout.SectorSize != 512) {
        d.Why = "sectors other than 512 bytes, which DOSBox 0.74 cannot mount";
    } else if (fat.ReadOnly() && access(path.c_str(), W_OK) == 0) {
        // dosfm holds it read-only although it may write it: another program
        // has the image, which the emulator would write behind its back.
        d.Why = "in use by another program";
    } else if (layout.Partitioned) {
        d.Kind = EmulatorMount::HardDiskImage;
    } else if (FloppySized(st.st_size)) {
        d.Kind = EmulatorMount::FloppyImage;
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
        const std::string& root = DosDrives[drive].Root;
        if (const FatVolume* fat = DosImageOf(drive); fat != nullptr) {
            drives.push_back(ImageDrive(letter, root, *fat));
        } else if (letter == 'Z') {
            drives.push_back({letter, EmulatorMount::None, root, "the emulator's own drive"});
        } else {
            drives.push_back({letter, EmulatorMount::HostDirectory, root, ""});
        }
    }
    return drives;
}

void EmulatorHandOverImages() {
    for (int drive = 0; drive < DosDriveCount; ++drive) {
        handedOver[drive] = DosDriveValid(drive) && DosImageOf(drive) != nullptr;
        // Every change to an image ends with it synced: closing it gives up
        // the lock, and nothing of it stays cached.
        if (handedOver[drive]) DosUnmountImage(drive);
    }
}

void EmulatorTakeBackImages() {
    for (int drive = 0; drive < DosDriveCount; ++drive) {
        if (!handedOver[drive]) continue;
        handedOver[drive] = false;
        std::string why;
        if (!DosMountImage(drive, DosDrives[drive].Root, why)) DosDrives[drive].Valid = false;
    }
}
