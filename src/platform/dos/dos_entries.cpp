// Renaming and erasing entries, through the volume of the path's drive once
// the shared rules hold. A rename never replaces an existing entry.

#include "platform/dos/dos.h"
#include "platform/dos/dos_cause.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/dos_status.h"
#include "platform/dos/dos_volume.h"

namespace {

std::uint16_t Rename(std::string_view name, std::string_view newName) {
    DosPath from = DosExpand(name);
    if (std::uint16_t error = DosCheck(from, DosNeed::Existing); error != 0) return error;
    DosPath to = DosExpand(newName);
    if (to.Drive != from.Drive) {
        // Onto another drive, or one that is not there, which is named so.
        if (!DosDriveValid(to.Drive)) DosNoteCause(SysCause::NoDrive);
        return DosNotSameDevice;
    }
    if (std::uint16_t error = DosCheck(to, DosNeed::New, newName); error != 0) return error;
    return DosVolumeOf(from.Drive).Rename(from, to);
}

std::uint16_t Erase(std::string_view name) {
    DosPath path = DosExpand(name);
    if (std::uint16_t error = DosCheck(path, DosNeed::Erasable); error != 0) return error;
    return DosVolumeOf(path.Drive).Erase(path);
}

}  // namespace

void SysRename(std::string_view name, std::string_view newName, IoCheck check, const std::source_location& where) {
    DosFinish(Rename(name, newName), check, where);
}

void SysRename(std::string_view name, std::string_view newName, const std::source_location& where) {
    SysRename(name, newName, IoCheck::Stop, where);
}

void SysErase(std::string_view name, IoCheck check, const std::source_location& where) {
    DosFinish(Erase(name), check, where);
}

void SysErase(std::string_view name, const std::source_location& where) {
    SysErase(name, IoCheck::Stop, where);
}
