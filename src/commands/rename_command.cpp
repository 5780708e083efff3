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
    bool fits = SysExpandPath(CsView(InListDir(CsView(answer))), newName);
    FileOpResult result = fits ? FileOpRename(path, newName) : FileOpCode::SecondRefused;
    // The answer is prefixed with the listed directory, so a drive in it
    // cannot name the file's new place.
    bool drive = CsView(answer).find(':') != std::string_view::npos;
    SysCause why = result == FileOpCode::SecondRefused && drive ? SysCause::DriveGiven
                                                                 : CauseOf(result, CsView(answer), fits, newName);
    ErrorCause cause{why, CsView(answer), FileNameOf(path)};
    EndChangeCommand(result, " in renaming", cause);
}
