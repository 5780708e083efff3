#include "common/types.h"
#include "platform/memory/far_memory.h"
#include "platform/memory/heap.h"
#include "screen/screen.h"
#include "windows/current_window.h"
#include "windows/windows.h"

namespace {

// Paints every saved window into the buffer, the root first and the top window
// last, with the screen base pointed at the buffer: the screen itself is not
// touched, so no half-composed state can be shown.
void ComposeInto(std::uint8_t* buffer) {
    std::uint16_t screenSeg = ScreenSeg;
    std::uint16_t seg = 0;
    std::uint16_t ofs = 0;
    SysFarAddress(buffer, seg, ofs);
    ScreenSeg = seg;
    ScrSetOffset(ofs);

    WindowRecord* rec = RootWindow;
    do {
        RestoreRect(rec->SavedCells, rec->X1, rec->Y1, rec->X2, rec->Y2);
        rec = rec->Prev;
    } while (rec != RootWindow);

    ScrSetOffset(0);
    ScreenSeg = screenSeg;
}

}  // namespace

void CloseActiveWindow() {
    WindowRecord* top = RootWindow->Next;
    if (top == RootWindow) return;
    WindowRecord* beneath = top->Next;

    UnlinkWindow(top, top);
    SysFreeMem(top->SavedCells, top->SavedSize);
    SysFreeMem(top, sizeof(WindowRecord));

    auto* composition = static_cast<std::uint8_t*>(SysGetMem(ScreenBytes));
    ComposeInto(composition);
    ScrPutRect(composition, 1, 1, 80, 25, 1, 1);
    SysFreeMem(composition, ScreenBytes);

    MakeWindowCurrent(*beneath);
}
