// Runs the selected file as a program, with a parameter line typed on a
// cleared screen where the program then writes. Its outcome is not looked at:
// whatever it did, the screen is put back from the windows and the listing is
// read again, since the program may have changed the directory. A DOS program
// runs in the emulator, and the run screen says so in one line (with a line
// below it where names may differ in the emulator, and without a display one
// that says that keys do not reach it and Ctrl-C ends it),
// or why it cannot run; its output caught without a display is shown
// afterwards and held until a key, since the user could not watch it.

#include <algorithm>
#include <string>
#include <string_view>

#include "commands/commands.h"
#include "commands/entry_steps.h"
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
    SysExecPlan plan = SysPlanExec(CsView(program), CsView(params));
    // The note may hold more than one line, each ended by a line feed.
    std::string lines = plan.Line + "\n" + (plan.Runs ? plan.Note : std::string());
    for (std::size_t at = 0, end; at < lines.size(); at = end + 1) {
        end = std::min(lines.find('\n', at), lines.size());
        if (end == at) continue;
        ConWrite(std::string_view(lines).substr(at, end - at));
        ConWriteLn();
    }
    ConFlush();
    SysExecResult result;
    if (plan.Runs) result = SysExec(CsView(program), CsView(params));
    HideCursor();
    if (!result.Why.empty()) {
        ConWrite(result.Why);
        ConWriteLn();
    }
    if (result.Caught) {
        ConWrite(result.Output);
        if (ConWhereX() != 1) ConWriteLn();
    }
    if (!plan.Runs || !result.Why.empty() || result.Caught) PressAnyKey(NormalAttr);
    CloseActiveWindow();
    ActivateWindow(ListWindow);
    ReloadListing(false);
}
