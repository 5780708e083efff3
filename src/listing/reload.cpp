#include "listing/listing.h"
#include "platform/console/console.h"
#include "windows/prompt.h"
#include "windows/windows.h"

namespace {

constexpr std::string_view PathQuestion = "Please enter directory or path:";

void AskForPath() {
    OpenPromptWindow();
    ShowCursor();
    ConWrite(PathQuestion);
    ConReadLn(ListPath);
    HideCursor();
    NormalizePath(ListPath);
}

}  // namespace

void ReloadListing(bool prompt) {
    // An empty listing cannot be worked on: ask again, each time in a prompt
    // window of its own, with the empty listing window behind it.
    for (;;) {
        if (prompt) AskForPath();
        LoadEntries(ListPath);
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
