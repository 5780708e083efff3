#include "screen/screen.h"
#include "windows/windows.h"

// The frame string gives, in order: top-left, top-right, bottom-left and
// bottom-right corner, horizontal edge, vertical edge. A rectangle too small
// for a frame gets the cells that fit inside it and nothing outside.
void DrawFrame(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, const CountedString<255>& title,
               const CountedString<255>& frameChars, std::uint8_t attr) {
    const std::uint8_t* f = frameChars.Ch;
    ScrPutCell(x1, y1, f[0], attr);
    ScrPutCell(x2, y1, f[1], attr);
    ScrPutCell(x1, y2, f[2], attr);
    ScrPutCell(x2, y2, f[3], attr);

    int innerWidth = x2 - x1 - 1;
    if (innerWidth > 0) {
        ScrPutRun(static_cast<std::uint16_t>(innerWidth), static_cast<std::uint8_t>(x1 + 1), y1, f[4], attr);
        ScrPutRun(static_cast<std::uint16_t>(innerWidth), static_cast<std::uint8_t>(x1 + 1), y2, f[4], attr);
    }
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        ScrPutCell(x1, static_cast<std::uint8_t>(y), f[5], attr);
        ScrPutCell(x2, static_cast<std::uint8_t>(y), f[5], attr);
    }

    // The title is cut to the inner width and centred; an odd spare column
    // goes to its left.
    int length = title.Len < innerWidth ? title.Len : innerWidth;
    if (length <= 0) return;
    int x = x1 + 1 + ((x2 - x1) - length) / 2;
    ScrWriteText(static_cast<std::uint8_t>(x), y1, attr, CsView(title).substr(0, static_cast<std::size_t>(length)));
}
