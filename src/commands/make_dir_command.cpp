// Makes a directory in the listed directory from the name typed. The name is
// handed on whole, so the platform resolves its "." and ".." before it judges
// its length. A failure is silent.

#include "commands/commands.h"
#include "commands/hint.h"
#include "commands/list_dir_path.h"
#include "listing/listing.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "windows/prompt.h"
#include "windows/windows.h"

void MakeDirCommand() {
    OpenPromptWindow();
    ShowCursor();
    ConWrite("Enter directory to create: ");
    WriteHintBelowCursor("Enter JUST the name, NOT the path");
    CountedString<ConLineMax> line;  // whole, so that no cut makes another name
    ConReadLn(line);
    HideCursor();
    SysMkDir(CsView(InListDir(CsView(line))));
    CloseActiveWindow();  // leaves the outcome of the creation for SysIOResult
    if (SysIOResult() != 0) return;
    ReloadListing(false);
}
