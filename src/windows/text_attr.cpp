/*
 * Sets the console's text attribute and reads its cursor position, narrowed to bytes.
 */
#include "platform/console/console.h"
#include "windows/windows.h"

void SetTextAttr(std::uint8_t attr) {
    ConTextAttr = attr;
}

void GetCursorPos(std::uint8_t& x, std::uint8_t& y) {
    x = static_cast<std::uint8_t>(ConWhereX());
    y = static_cast<std::uint8_t>(ConWhereY());
}
