#include <new>

#include "common/types.h"
#include "platform/console/console.h"
#include "platform/memory/heap.h"
#include "windows/windows.h"

WindowRecord* RootWindow = nullptr;

void InitWindows() {
    RootWindow = new (SysGetMem(sizeof(WindowRecord))) WindowRecord{};
    WindowRecord& root = *RootWindow;
    root.Id = 0;
    root.X1 = 1;
    root.Y1 = 1;
    root.Y2 = 25;
    root.X2 = 80;
    GetCursorPos(root.CursorX, root.CursorY);
    root.Framed = 0;
    root.SavedSize = ScreenBytes;
    root.SavedCells = static_cast<std::uint8_t*>(SysGetMem(root.SavedSize));
    SaveRect(root.SavedCells, 1, 1, 80, 25);
    root.Next = RootWindow;
    root.Prev = RootWindow;
}

// The search runs from the top down and never compares the root's own id.
void FindWindow(std::uint8_t id, WindowRecord*& rec) {
    rec = RootWindow->Next;
    while (rec != RootWindow && rec->Id != id) rec = rec->Next;
}

bool WindowExists(std::uint8_t id) {
    WindowRecord* rec;
    FindWindow(id, rec);
    return rec != RootWindow;
}

// The removed record keeps its own links; callers free it or link it again.
void UnlinkWindow(WindowRecord*& removed, WindowRecord* rec) {
    removed = rec;
    removed->Next->Prev = removed->Prev;
    removed->Prev->Next = removed->Next;
}

void LinkWindow(WindowRecord* rec, WindowRecord* anchor) {
    rec->Prev = anchor;
    rec->Next = anchor->Next;
    anchor->Next = rec;
    rec->Next->Prev = rec;
}

// Drops the record only: the screen, the console window, the cursor and the
// attribute stay as they are, even when the window was on top.
void DiscardWindow(std::uint8_t id) {
    if (!WindowExists(id)) return;
    WindowRecord* rec;
    FindWindow(id, rec);
    UnlinkWindow(rec, rec);
    SysFreeMem(rec->SavedCells, rec->SavedSize);
    SysFreeMem(rec, sizeof(WindowRecord));
}
