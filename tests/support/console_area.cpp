/*
 * Steps the cursor outwards from column 1 and row 1 until it no longer follows; the last cell
 * reached gives the window's size.
 */
#include "support/console_area.h"

#include "platform/console/console.h"

ConsoleRect ConsoleWindowRect() {
    int x = ConWhereX(), y = ConWhereY();
    ConOrigin o = ConWindowOrigin();
    int w = 1, h = 1;
    while (w < 80) {
        ConGotoXY(w + 1, 1);
        if (ConWhereX() != w + 1) break;
        ++w;
    }
    while (h < 25) {
        ConGotoXY(1, h + 1);
        if (ConWhereY() != h + 1) break;
        ++h;
    }
    ConGotoXY(x, y);
    // With an origin of 0 and a width of 80, the columns are 1 to 80.
    return ConsoleRect{o.X + 1, o.Y + 1, o.X + w, o.Y + h};
}
