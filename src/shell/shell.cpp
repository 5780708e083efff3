/*
 * Runs the program from the first listing to the cleared screen. StartUp builds the window ring,
 * lays out the two fixed windows and lists a directory; CommandLoop then reads keys, looks each
 * one up and runs its command until QuitRequested is set.
 */
#include "shell/shell.h"

#include <cstdint>

#include "common/types.h"
#include "listing/listing.h"
#include "platform/console/console.h"
#include "platform/memory/video.h"
#include "screen/screen.h"
#include "shell/key_table.h"
#include "shell/where.h"
#include "windows/prompt.h"
#include "windows/windows.h"

bool QuitRequested = false;

namespace {

// The key the command loop read last: its character, and for an extended key
// (character 0) its scan code.
std::uint8_t LastKey = 0;
// Keeps its old value after an ordinary key, which does no harm because LookupKey ignores the scan
// code then.
std::uint8_t LastScan = 0;

constexpr const char* HelpLines[] = {
    "1 : new directory      2 : rename        3 : copy",
    "DEL : delete           ENTER : type      4 : run",
    "5 : directory info     6 : change dir    7 : make dir",
    "8 : remove dir         ESC : exit",
};

// The whole screen cleared in the normal attribute, the cursor shown.
void ExitSequence() {
    // The window is widened first, so that the clear is not confined to the text area of the last
    // current window.
    ConSetWindow(1, 1, 80, 25);
    SetTextAttr(NormalAttr);
    ConClear();
    ShowCursor();
}

}  // namespace

void LayOutFixedScreen() {
    OpenWindow(ListWindow, 1, 1, 80, ListRows, NormalAttr, NormalAttr, CountedString<255>{}, CountedString<255>{});
    OpenWindow(CommandWindow, 1, 20, 80, 25, NormalAttr, NormalAttr, CsMake<255>(" COMMANDS "),
               CsMake<255>("******"));
    ActivateWindow(ListWindow);
    // Reset here so that the loop can run again after an earlier quit.
    QuitRequested = false;
    HideCursor();
    ActivateWindow(CommandWindow);
    ConClear();
    for (int i = 0; i < 3; ++i) {
        ConWrite(HelpLines[i]);
        ConWriteLn();
    }
    // No line end follows: the frame leaves rows 21 to 24, and these four lines fill them.
    ConWrite(HelpLines[3]);
    // Raising the listing window first saves the command window's cells, help lines included, for
    // later repaints.
    ActivateWindow(ListWindow);
}

void StartUp() {
    ScrInit();
    InitWindows();
    // Set before the first listing, since ShowCursor picks its shape by it.
    MonoDisplay = ScreenSeg == MonoSegment;
    LayOutFixedScreen();
    ReloadListing(true);
    ShowWhereListed();
}

void CommandLoop() {
    while (!QuitRequested) {
        while (!ConKeyPressed()) {
        }
        LastKey = ConReadKey();
        bool onDirectory = IsDirectoryEntry(SelIndex);
        if (LastKey == 0) LastScan = ConReadKey();
        const KeyCommand* command = LookupKey(LastKey, LastScan, onDirectory);
        if (command == nullptr) continue;
        command->Run();
        // A move changes neither the listing nor the default directory.
        if (!QuitRequested && !command->MovesSelection) ShowWhereListed();
    }
}

int RunProgram() {
    StartUp();
    CommandLoop();
    ExitSequence();
    return 0;
}
