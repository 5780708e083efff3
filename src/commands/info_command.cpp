// Directory and disk information in the prompt window: the current default
// directory, the number of entries listed, the free and whole space of the
// listed drive and how full it is; then a wait for any key. Nothing is
// reloaded.

#include "commands/commands.h"
#include "commands/disk_percent.h"
#include "commands/entry_steps.h"
#include "listing/listing.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "windows/prompt.h"
#include "windows/windows.h"

namespace {

// Drive number of the listed path: its letter less 64 (A is 1). A path that
// does not start with a capital letter gives a number no drive has.
std::uint8_t ListedDrive() {
    return static_cast<std::uint8_t>(ListPath.Ch[0] - 64);
}

}  // namespace

void InfoCommand() {
    OpenPromptWindow();
    std::uint8_t drive = ListedDrive();
    std::int64_t size = SysDiskSize(drive);
    std::int64_t free = SysDiskFree(drive);
    CountedString<255> directory = SysGetDir(0);

    ConWrite("Current default directory: ");
    ConWrite(directory);
    ConWriteLn();
    ConWrite("Number of files: ");
    ConWriteInt(EntryCount);
    ConWriteLn();
    ConWriteInt(free);
    ConWrite(" of ");
    ConWriteInt(size);
    ConWrite(" bytes free.");
    ConWriteLn();
    ConWrite("Disk ");
    ConWriteReal(DiskPercentFull(free, size));
    ConWrite("% full.");
    ConWriteLn();
    PressAnyKey(NormalAttr);
    CloseActiveWindow();
}
