#include "commands/commands.h"
#include "commands/entry_steps.h"
#include "platform/dos/dos.h"
#include "windows/windows.h"

// The file's bytes go into the prompt window from its first position; the
// window stays until a key, and the listing comes back as it was.
void TypeCommand(std::int16_t index) {
    FileOpName path = OpenEntryPrompt(index);
    FileOpResult result = FileOpType(path);
    if (result != FileOpCode::Done) WriteErrorLine(result, " in typing", ErrorCause{SysLastCause(), {}, {}});
    HoldUntilKey();
    CloseActiveWindow();
}
