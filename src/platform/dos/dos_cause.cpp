// Why the last failing call failed. A cause is noted while the call runs,
// where the refusal is decided, and taken at the call's end, so a cause noted
// by one call never passes to the next.

#include "platform/dos/dos_cause.h"

#include <cerrno>

#include "platform/host/host_directory.h"
#include "platform/host/names_83.h"

namespace {

SysCause noted = SysCause::None;
SysCause last = SysCause::None;

SysCause CauseOfCode(std::uint16_t code) {
    switch (code) {
        case DosFileNotFound:
            return SysCause::Gone;
        case DosPathNotFound:
            return SysCause::NoDirectory;
        case DosInvalidDrive:
            return SysCause::NoDrive;
        case DosNotSameDevice:
            return SysCause::OtherDrive;
        default:
            return SysCause::None;
    }
}

}  // namespace

void DosNoteCause(SysCause cause) {
    noted = cause;
}

void DosNoteHostCause(int hostErrno) {
    switch (hostErrno) {
        case ENOENT:
            DosNoteCause(SysCause::Gone);
            break;
        case EACCES:
            DosNoteCause(SysCause::NoPermission);
            break;
        case EPERM:
            DosNoteCause(SysCause::Immutable);
            break;
        case EROFS:
            DosNoteCause(SysCause::ReadOnlyMount);
            break;
        default:
            break;
    }
}

bool DosNewNameAccepted(std::string_view cut) {
    if (HostAcceptableNewName(cut)) return true;
    bool blank = cut.find(' ') != std::string_view::npos;
    DosNoteCause(blank ? SysCause::Blank : HostDeviceName(cut) ? SysCause::DeviceName : SysCause::BadName);
    return false;
}

std::uint16_t DosUnreadableNoted() {
    int hostErrno = errno;
    std::uint16_t code = HostUnreadableError();
    DosNoteHostCause(hostErrno);
    return code;
}

void DosEndCause(std::uint16_t code) {
    if (code != 0) last = noted != SysCause::None ? noted : CauseOfCode(code);
    noted = SysCause::None;
}

void DosDropCause() {
    noted = SysCause::None;
}

SysCause SysLastCause() {
    return last;
}
