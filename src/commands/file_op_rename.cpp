#include "commands/commands.h"
#include "platform/dos/dos.h"

// Both names are full paths, so a new name in another directory of the same
// drive moves the file. A new name the platform refuses (another drive, a
// directory, a read-only file, a bad name) leaves the file as it was.
FileOpResult FileOpRename(const FileOpName& oldName, const FileOpName& newName) {
    FileOpName from = SysExpandPath(CsView(oldName));
    if (!FileOpExists(from)) return FileOpCode::FirstNotOpenable;
    FileOpName to = SysExpandPath(CsView(newName));
    if (FileOpExists(to)) return FileOpCode::SecondExists;
    SysRename(CsView(from), CsView(to), IoCheck::Unguarded);
    if (SysIOResult() != 0) return FileOpCode::SecondRefused;
    return FileOpCode::Done;
}
