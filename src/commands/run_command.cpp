// Runs the selected file as a program, with a parameter line typed on a
// cleared screen where the program then writes. Its outcome is not looked at:
// whatever it did, the screen is put back from the windows and the listing is
// read again, since the program may have changed the directory.

#include "commands/commands.h"
#include "commands/list_dir_path.h"
#include "common/types.h"
#include "listing/listing.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "windows/prompt.h"
#include "windows/windows.h"

void RunCommand(std::int16_t index) {
    OpenWindow(RunWindow, 1, 1, ScreenWidth, ScreenHeight, NormalAttr, NormalAttr, CountedString<255>{},
               CountedString<255>{});
    CountedString<79> program = EntryInListDir(index);
    ShowCursor();
    ConWrite("Enter command line: ");
    CountedString<79> params;
    ConReadLn(params);
    SysExec(CsView(program), CsView(params));
    HideCursor();
    CloseActiveWindow();
    ActivateWindow(ListWindow);
    ReloadListing(false);
}
