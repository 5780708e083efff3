#include "listing/listing.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "windows/prompt.h"
#include "windows/windows.h"

namespace {

constexpr std::string_view PathQuestion = "Please enter directory or path:";
constexpr std::string_view NoDriveLead = "There is no drive ";

// The question, after a line that says why it is asked again when the path
// before named a drive that does not exist (letter; 0 for none).
void AskForPath(std::uint8_t missingDrive) {
    OpenPromptWindow();
    if (missingDrive != 0) {
        const char drive[] = {static_cast<char>(missingDrive), ':'};
        ConWrite(NoDriveLead);
        ConWrite(std::string_view(drive, sizeof drive));
        ConWriteLn();
    }
    ShowCursor();
    ConWrite(PathQuestion);
    ConReadLn(ListPath);
    HideCursor();
    NormalizePath(ListPath);
}

// The drive letter of a path whose search found no such drive, else 0.
std::uint8_t MissingDriveOf(const CountedString<255>& path) {
    if (EntryCount > 0 || SysLastError != DosInvalidDrive || path.Len < 2 || path.Ch[1] != ':') return 0;
    std::uint8_t letter = path.Ch[0];
    return letter >= 'a' && letter <= 'z' ? static_cast<std::uint8_t>(letter - 'a' + 'A') : letter;
}

}  // namespace

void ReloadListing(bool prompt) {
    // An empty listing cannot be worked on: ask again, each time in a prompt
    // window of its own, with the empty listing window behind it.
    std::uint8_t missingDrive = 0;
    for (;;) {
        if (prompt) AskForPath(missingDrive);
        LoadEntries(ListPath);
        missingDrive = MissingDriveOf(ListPath);
        SortEntries(1, EntryCount);
        SelLine = 1;
        SelColumn = 1;
        SelIndex = 1;
        SelRow = 1;
        if (prompt) CloseActiveWindow();
        ConClear();
        DrawListing();
        if (EntryCount > 0) return;
        prompt = true;
    }
}
