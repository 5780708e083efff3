#include "commands/commands.h"
#include "commands/entry_steps.h"
#include "platform/dos/dos.h"

// The typed name is taken relative to the platform's current directory, not
// the listed one: a copy made elsewhere is not in the reloaded listing.
void CopyCommand(std::int16_t index) {
    FileOpName path = OpenEntryPrompt(index);
    TypedAnswer answer = AskForName("Copy file ", path);
    FileOpName target;
    FileOpResult result = SysExpandPath(CsView(answer), target) ? FileOpCopy(path, target) : FileOpCode::SecondRefused;
    EndChangeCommand(result, " in copying");
}
