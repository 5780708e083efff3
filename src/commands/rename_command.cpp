#include "commands/commands.h"
#include "commands/entry_steps.h"
#include "commands/list_dir_path.h"
#include "platform/dos/dos.h"

// The typed name is taken relative to the listed directory, so ..\NEW.TXT
// moves the file one directory up.
void RenameCommand(std::int16_t index) {
    FileOpName path = OpenEntryPrompt(index);
    FileOpName answer = AskForName("Rename ", path);
    FileOpName newName = SysExpandPath(CsView(InListDir(CsView(answer))));
    FileOpResult result = FileOpRename(path, newName);
    EndChangeCommand(result, " in renaming");
}
