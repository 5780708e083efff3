/*
 * Turns 1-based cell coordinates into addresses and moves character/attribute byte pairs to and
 * from the memory at ScreenSeg:ScreenOfs. Every access goes through CellAt, which reads the shared
 * base and ScreenCols afresh, so moving the base redirects all later calls. Whatever changes cells
 * also raises VideoWriteCount, whichever memory the base points at; reads leave it alone.
 */
#include "screen/screen.h"

#include <cstring>

#include "platform/memory/far_memory.h"
#include "platform/memory/video.h"

std::uint16_t ScreenSeg = ColorSegment;
std::uint16_t ScreenOfs = 0;
std::uint8_t ScreenCols = 80;
std::uint8_t ScreenRows = 25;

namespace {

constexpr int FullRowBytes = 160;

// Byte offset of cell (x, y) within the designated memory, 16-bit as the
// address arithmetic of the base is.
std::uint16_t CellOffset(std::uint8_t x, std::uint8_t y) {
    // With 80 columns and offset 0, cell (80, 25) is 24 * 80 = 1920, plus 79 is 1999, times 2 is
    // byte 3998. A coordinate of 0 wraps to 255 rather than going negative.
    std::uint16_t row = static_cast<std::uint16_t>(static_cast<std::uint8_t>(y - 1) * ScreenCols);
    return static_cast<std::uint16_t>(ScreenOfs + (row + static_cast<std::uint8_t>(x - 1)) * 2);
}

std::uint8_t* CellAt(std::uint8_t x, std::uint8_t y) {
    return SysFarPointer(ScreenSeg, 0) + CellOffset(x, y);
}

void Wrote() {
    ++VideoWriteCount;
}

}  // namespace

void ScrSetOffset(std::uint16_t offset) {
    ScreenOfs = offset;
}

void ScrInit() {
    ScreenSeg = VideoSegment();
    ScrSetOffset(0);
    ScreenCols = ScreenWidth;
    ScreenRows = ScreenHeight;
}

void ScrPutCell(std::uint8_t x, std::uint8_t y, std::uint8_t ch, std::uint8_t attr) {
    std::uint8_t* cell = CellAt(x, y);
    cell[0] = ch;
    cell[1] = attr;
    Wrote();
}

void ScrPutRun(std::uint16_t count, std::uint8_t x, std::uint8_t y, std::uint8_t ch, std::uint8_t attr) {
    std::uint8_t* cell = CellAt(x, y);
    for (std::uint16_t i = 0; i < count; ++i) {
        cell[i * 2] = ch;
        cell[i * 2 + 1] = attr;
    }
    Wrote();
}

void ScrGetCell(std::uint8_t x, std::uint8_t y, std::uint8_t& ch, std::uint8_t& attr) {
    const std::uint8_t* cell = CellAt(x, y);
    ch = cell[0];
    attr = cell[1];
}

void ScrWriteText(std::uint8_t x, std::uint8_t y, std::uint8_t attr, std::string_view text) {
    std::uint8_t* cell = CellAt(x, y);
    for (std::size_t i = 0; i < text.size(); ++i) {
        cell[i * 2] = static_cast<std::uint8_t>(text[i]);
        cell[i * 2 + 1] = attr;
    }
    Wrote();
}

void ScrPutCells(std::uint8_t x, std::uint8_t y, std::uint16_t index, std::uint16_t count, const void* buffer) {
    if (count == 0) return;
    // Index 1 is the buffer's first byte, index 3 its byte 4. The copy is a memmove, so the buffer
    // may overlap the cells drawn on.
    const std::uint8_t* from = static_cast<const std::uint8_t*>(buffer) + (index - 1) * 2;
    std::memmove(CellAt(x, y), from, count * 2u);
    Wrote();
}

void ScrGetCells(std::uint8_t x, std::uint8_t y, std::uint16_t index, std::uint16_t count, void* buffer) {
    if (count == 0) return;
    std::uint8_t* to = static_cast<std::uint8_t*>(buffer) + (index - 1) * 2;
    std::memmove(to, CellAt(x, y), count * 2u);
}

void ScrClearRow(std::uint8_t y, std::uint8_t attr) {
    ScrPutRun(ScreenCols, 1, y, ' ', attr);
}

void ScrScroll(std::uint8_t n, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, std::uint8_t attr) {
    if (n == 0) return;
    std::uint16_t width = static_cast<std::uint16_t>(x2 - x1 + 1);
    if (n < 128) {
        int d = n;
        // Top row first, so each row is read before it is overwritten: rows 3 to 5 up by 1 copies
        // 4 to 3, then 5 to 4, and blanks 5.
        for (int y = y1; y <= y2 - d; ++y) {
            std::memmove(CellAt(x1, static_cast<std::uint8_t>(y)), CellAt(x1, static_cast<std::uint8_t>(y + d)),
                         width * 2u);
        }
        for (int y = y2 - d + 1; y <= y2; ++y) ScrPutRun(width, x1, static_cast<std::uint8_t>(y), ' ', attr);
    } else {
        int d = 256 - n;
        // Bottom row first here: with n = 255, d is 1, and starting at the top would repeat the
        // first row all the way down.
        for (int y = y2; y >= y1 + d; --y) {
            std::memmove(CellAt(x1, static_cast<std::uint8_t>(y)), CellAt(x1, static_cast<std::uint8_t>(y - d)),
                         width * 2u);
        }
        for (int y = y1; y <= y1 + d - 1; ++y) ScrPutRun(width, x1, static_cast<std::uint8_t>(y), ' ', attr);
    }
    Wrote();
}

void ScrPutRect(const void* buffer, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                std::uint8_t bx, std::uint8_t by) {
    std::uint8_t w = static_cast<std::uint8_t>(x2 - x1 + 1);
    const std::uint8_t* rows = static_cast<const std::uint8_t*>(buffer);
    for (int y = y1; y <= y2; ++y) {
        // With by = 3 and bx = 5 the first row starts at byte 320, and ScrPutCells adds 8 more for
        // bx.
        const std::uint8_t* row = rows + (by + (y - y1) - 1) * FullRowBytes;
        ScrPutCells(x1, static_cast<std::uint8_t>(y), bx, w, row);
    }
}
