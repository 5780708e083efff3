#include "commands/commands.h"
#include "platform/dos/dos.h"

FileOpResult FileOpDelete(const FileOpName& name) {
    FileOpName path = SysExpandPath(CsView(name));
    if (!FileOpExists(path)) return FileOpCode::FirstNotOpenable;
    SysErase(CsView(path));
    return FileOpCode::Done;
}
