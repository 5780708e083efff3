// Changes the current default directory. The listing goes on showing the
// listed directory; the new default matters where names are taken relative to
// it (a copy's target, a program run, the information screen). A failure is
// silent.

#include "commands/commands.h"
#include "commands/hint.h"
#include "listing/listing.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "windows/prompt.h"
#include "windows/windows.h"

void ChangeDirCommand() {
    OpenPromptWindow();
    ShowCursor();
    ConWrite("Enter new default directory: ");
    WriteHintBelowCursor("The directory MUST be entered exactly right");
    CountedString<ConLineMax> line;  // whole, so that no cut names another directory
    ConReadLn(line);
    HideCursor();
    CloseActiveWindow();
    SysChDir(CsView(line));
    if (SysIOResult() != 0) return;
    ReloadListing(false);
}
