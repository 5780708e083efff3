#include "commands/commands.h"
#include "commands/copy_progress.h"
#include "commands/entry_steps.h"
#include "platform/dos/dos.h"
#include "windows/windows.h"

// The typed name is taken relative to the platform's current directory, not
// the listed one: a copy made elsewhere is not in the reloaded listing. A copy
// given up with Esc closes the window on the listing as it was.
void CopyCommand(std::int16_t index) {
    FileOpName path = OpenEntryPrompt(index);
    TypedAnswer answer = AskForName("Copy file ", path);
    FileOpName target;
    bool fits = SysExpandPath(CsView(answer), target);
    FileOpResult result = FileOpCode::SecondRefused;
    if (fits) {
        CopyProgressStart();
        result = FileOpCopy(path, target, CopyProgressGoing);
        CopyProgressEnd();
    }
    if (result == FileOpCode::Cancelled) {
        CloseActiveWindow();
        return;
    }
    ErrorCause cause{CauseOf(result, CsView(answer), fits, target), CsView(answer), FileNameOf(path)};
    EndChangeCommand(result, " in copying", cause);
}
