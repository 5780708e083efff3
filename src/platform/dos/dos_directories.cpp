// Changing, making and removing directories, through the volume of the
// path's drive once the shared rules hold; the outcome is left for
// SysIOResult.

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/dos_status.h"
#include "platform/dos/dos_volume.h"

namespace {

// Zero means success, as it does for an empty path, which changes nothing. A given drive is made
// current first, then the directory is changed on it.
std::uint16_t ChangeDirectory(std::string_view path) {
    if (path.empty()) return 0;
    if (DosDriveGiven(path)) {
        // Clearing bit 0x20 upper-cases the letter: "c" (0x63) becomes "C" (0x43), so drive 2.
        int drive = (path[0] & ~0x20) - 'A';
        if (!DosDriveValid(drive)) {
            DosPath none;
            none.Drive = drive;
            return DosCheck(none, DosNeed::Directory);
        }
        // Switched before the directory is checked, so a refused directory still leaves the new
        // drive current.
        DosCurrentDrive = drive;
        if (!DosFollowHostCwd()) {
            DosVolumeOf(drive).ToRoot();  // its directory is gone: back at its root
            DosFollowHostCwd();
        }
        // "D:" alone ends here, while "D:\GAMES" goes on to change the directory too.
        if (path.size() == 2) return 0;
    }
    DosPath target = DosExpand(path);
    if (std::uint16_t error = DosCheck(target, DosNeed::Directory); error != 0) return error;
    return DosVolumeOf(target.Drive).ChangeDir(target);
}

std::uint16_t MakeDirectory(std::string_view text) {
    DosPath path = DosExpand(text);
    // The check comes first, so the volume sees only paths that passed it.
    if (std::uint16_t error = DosCheck(path, DosNeed::NewDirectory, text); error != 0) return error;
    return DosVolumeOf(path.Drive).MakeDir(path);
}

std::uint16_t RemoveDirectory(std::string_view text) {
    DosPath path = DosExpand(text);
    if (std::uint16_t error = DosCheck(path, DosNeed::Removable, text); error != 0) return error;
    return DosVolumeOf(path.Drive).RemoveDir(path);
}

}  // namespace

// Success goes through DosFinish too, not just errors.
void SysChDir(std::string_view path) {
    DosFinish(ChangeDirectory(path), IoCheck::Unguarded);
}

void SysMkDir(std::string_view path) {
    DosFinish(MakeDirectory(path), IoCheck::Unguarded);
}

void SysRmDir(std::string_view path) {
    DosFinish(RemoveDirectory(path), IoCheck::Unguarded);
}
