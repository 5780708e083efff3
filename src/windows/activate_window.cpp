#include "windows/current_window.h"
#include "windows/windows.h"

void ActivateWindow(std::uint8_t id) {
    if (!WindowExists(id)) return;
    WindowRecord* window;
    FindWindow(id, window);

    // The top window is saved even when it is the one raised, so raising the
    // top window changes no cell; its cursor, though, goes back to the one
    // saved when it was last covered.
    WindowRecord& top = *RootWindow->Next;
    SaveRect(top.SavedCells, top.X1, top.Y1, top.X2, top.Y2);
    std::uint8_t cursorX;
    std::uint8_t cursorY;
    GetCursorPos(cursorX, cursorY);
    if (&top != window) {
        top.CursorX = cursorX;
        top.CursorY = cursorY;
    }

    UnlinkWindow(window, window);
    LinkWindow(window, RootWindow);
    RestoreRect(window->SavedCells, window->X1, window->Y1, window->X2, window->Y2);
    MakeWindowCurrent(*window);
}
