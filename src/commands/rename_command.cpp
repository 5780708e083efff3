#include "commands/commands.h"
#include "commands/entry_steps.h"
#include "commands/list_dir_path.h"
#include "platform/dos/dos.h"

namespace {

// Why a new name with a drive in it was refused: the drive it names does not
// exist (a drive without figures is none), or it does and the name is taken
// in the listed directory all the same.
SysCause DriveTypedCause(std::string_view answer) {
    if (answer.size() >= 2 && answer[1] == ':') {
        auto letter = static_cast<std::uint8_t>(answer[0] & ~0x20);
        if (letter >= 'A' && letter <= 'Z' && SysDiskSize(static_cast<std::uint8_t>(letter - 'A' + 1)) < 0) {
            return SysCause::NoDrive;
        }
    }
    return SysCause::DriveGiven;
}

}  // namespace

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
    SysCause why = result == FileOpCode::SecondRefused && drive ? DriveTypedCause(CsView(answer))
                                                                 : CauseOf(result, CsView(answer), fits, newName);
    ErrorCause cause{why, CsView(answer), FileNameOf(path)};
    EndChangeCommand(result, " in renaming", cause);
}
