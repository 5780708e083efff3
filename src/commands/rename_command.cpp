#include "commands/commands.h"
#include "commands/entry_steps.h"
#include "commands/list_dir_path.h"
#include "platform/dos/dos.h"

// The typed name is taken relative to the listed directory, so ..\NEW.TXT
// moves the file one directory up. It is resolved whole before it must fit a
// DOS path; one that does not fit is refused, never cut into another name.
void RenameCommand(std::int16_t index) {
    FileOpName path = OpenEntryPrompt(index);
    TypedAnswer answer = AskForName("Rename ", path);
    FileOpName newName;
    FileOpResult result = SysExpandPath(CsView(InListDir(CsView(answer))), newName) ? FileOpRename(path, newName)
                                                                                     : FileOpCode::SecondRefused;
    EndChangeCommand(result, " in renaming");
}
