#include <new>

#include "platform/console/console.h"
#include "platform/memory/heap.h"
#include "windows/current_window.h"
#include "windows/windows.h"

namespace {

constexpr int FrameCharCount = 6;

// The window that is covered keeps its cells and cursor as the screen shows them now.
void SaveTopWindow() {
    WindowRecord& top = *RootWindow->Next;
    SaveRect(top.SavedCells, top.X1, top.Y1, top.X2, top.Y2);
    GetCursorPos(top.CursorX, top.CursorY);
}

}  // namespace

void OpenWindow(std::uint8_t id, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                std::uint8_t areaAttr, std::uint8_t frameAttr, const CountedString<255>& title,
                const CountedString<255>& frameChars) {
    if (WindowExists(id)) return;
    SaveTopWindow();

    // cppcheck takes this placement new for an allocation of its own and misses
    // that LinkWindow below keeps the record in the ring.
    // cppcheck-suppress unusedAllocatedMemory
    WindowRecord* rec = new (SysGetMem(sizeof(WindowRecord))) WindowRecord{};
    rec->Id = id;
    rec->X1 = x1;
    rec->Y1 = y1;
    rec->X2 = x2;
    rec->Y2 = y2;
    rec->SavedSize = static_cast<std::uint16_t>((x2 - x1 + 1) * (y2 - y1 + 1) * 2);
    rec->SavedCells = static_cast<std::uint8_t*>(SysGetMem(rec->SavedSize));
    // The cells are saved when the window is first covered; until then an
    // ActivateWindow of it puts the cursor at the text area's top-left.
    rec->CursorX = 1;
    rec->CursorY = 1;
    // A rectangle too small to hold a text area inside a frame is left unframed.
    rec->Framed = frameChars.Len >= FrameCharCount && FrameFits(x1, y1, x2, y2) ? 1 : 0;

    if (rec->Framed != 0) DrawFrame(x1, y1, x2, y2, title, frameChars, frameAttr);
    SelectTextArea(*rec);
    SetTextAttr(areaAttr);
    ConClear();
    LinkWindow(rec, RootWindow);
}
