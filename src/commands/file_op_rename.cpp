#include "commands/commands.h"
#include "platform/dos/dos.h"

// Both names are full paths, so a new name in another directory of the same
// drive moves the file. A new name the platform refuses (another drive, a
// directory, a read-only file, a bad name, a path too long to be a DOS path)
// leaves the file as it was.
FileOpResult FileOpRename(const FileOpName& oldName, const FileOpName& newName) {
    FileOpName from;
    if (!SysExpandPath(CsView(oldName), from) || !FileOpExists(from)) return FileOpCode::FirstNotOpenable;
    FileOpName to;
    if (!SysExpandPath(CsView(newName), to)) return FileOpCode::SecondRefused;
    if (FileOpExists(to)) return FileOpCode::SecondExists;
    SysRename(CsView(from), CsView(to), IoCheck::Unguarded);
    if (SysIOResult() != 0) return FileOpCode::SecondRefused;
    return FileOpCode::Done;
}
