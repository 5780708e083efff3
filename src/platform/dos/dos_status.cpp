/*
 * Maps host errnos to DOS codes and holds the last service call's outcome in one variable, which
 * DosFinish overwrites and SysIOResult empties.
 */
#include "platform/dos/dos_status.h"

#include <cerrno>

#include "platform/dos/dos_cause.h"
#include "platform/process/run_error.h"

namespace {
std::uint16_t ioResult = 0;
}

void DosSetIoResult(std::uint16_t code) {
    ioResult = code;
}

std::uint16_t SysIOResult() {
    // Reading clears the code, so a second call in a row returns 0; callers that need it twice
    // must keep a copy.
    std::uint16_t code = ioResult;
    ioResult = 0;
    return code;
}

std::uint16_t DosErrorOf(int hostErrno, std::uint16_t fallback) {
    // Noted before the mapping, which loses detail: EROFS and EBUSY both become DosAccessDenied.
    DosNoteHostCause(hostErrno);
    switch (hostErrno) {
        case ENOENT:
            return DosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return DosPathNotFound;
        case EMFILE:
        case ENFILE:
            return DosTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EEXIST:
        case EISDIR:
        case EROFS:
        case ENOTEMPTY:
        case EBUSY:
        case ETXTBSY:
        case EINVAL:
            return DosAccessDenied;
        case EBADF:
            return DosBadHandle;
        case EXDEV:
            return DosNotSameDevice;
        case ENOSPC:
        case EDQUOT:
            return DosDiskFull;
        default:
            return fallback;
    }
}

void DosFinish(std::uint16_t code, IoCheck check, const std::source_location& where) {
    DosEndCause(code);
    if (code != 0 && check == IoCheck::Stop) SysRunError(code, where);
    // Success is stored too, so a 0 replaces an earlier failure nobody read.
    DosSetIoResult(code);
}
