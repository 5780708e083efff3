#include "commands/commands.h"
#include "platform/dos/dos.h"

// An erase the host refuses (a directory the user may not write, another
// user's file in a sticky directory) is a result, not the end of the
// program: the file is still there and the user goes on.
FileOpResult FileOpDelete(const FileOpName& name) {
    FileOpName path;
    if (!SysExpandPath(CsView(name), path) || !FileOpExists(path)) return FileOpCode::FirstNotOpenable;
    SysErase(CsView(path), IoCheck::Unguarded);
    if (SysIOResult() != 0) return FileOpCode::EraseRefused;
    return FileOpCode::Done;
}
