#include "windows/current_window.h"

#include "platform/console/console.h"
#include "screen/screen.h"

bool FrameFits(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
    return x2 - x1 >= 2 && y2 - y1 >= 2;
}

void SelectTextArea(const WindowRecord& w) {
    if (w.Framed != 0) {
        ConSetWindow(w.X1 + 1, w.Y1 + 1, w.X2 - 1, w.Y2 - 1);
    } else {
        ConSetWindow(w.X1, w.Y1, w.X2, w.Y2);
    }
}

void MakeWindowCurrent(const WindowRecord& w) {
    SelectTextArea(w);
    ConGotoXY(w.CursorX, w.CursorY);
    // The cell is read where the console cursor now stands. That is the saved
    // position; only a cursor saved outside the text area (a window that came
    // to the top through a discard was saved with the discarded window's
    // cursor) is refused by the console, and then the cell under the cursor it
    // kept is read instead of one that may lie off the screen.
    ConOrigin origin = ConWindowOrigin();
    std::uint8_t ch;
    std::uint8_t attr;
    ScrGetCell(static_cast<std::uint8_t>(origin.X + ConWhereX()), static_cast<std::uint8_t>(origin.Y + ConWhereY()), ch,
               attr);
    SetTextAttr(attr);
}
