// Removes the selected directory at once: no window, no question. A failure
// (not empty, "." or "..", the current directory, a file shown as a
// directory) is silent and leaves the screen untouched.

#include "commands/commands.h"
#include "commands/list_dir_path.h"
#include "listing/listing.h"
#include "platform/dos/dos.h"

void RemoveDirCommand(std::int16_t index) {
    SysRmDir(CsView(EntryInListDir(index)));
    if (SysIOResult() != 0) return;
    ReloadListing(false);
}
