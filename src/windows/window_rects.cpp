#include "screen/screen.h"
#include "windows/windows.h"

// A CellBlock holds the rectangle row by row with no gaps; one row moves per call.

void SaveRect(std::uint8_t* block, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
    std::uint8_t width = static_cast<std::uint8_t>(x2 - x1 + 1);
    for (int y = y1; y <= y2; ++y) {
        ScrGetCells(x1, static_cast<std::uint8_t>(y), 1, width, block + (y - y1) * width * 2);
    }
}

void RestoreRect(const std::uint8_t* block, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
    std::uint8_t width = static_cast<std::uint8_t>(x2 - x1 + 1);
    for (int y = y1; y <= y2; ++y) {
        ScrPutCells(x1, static_cast<std::uint8_t>(y), 1, width, block + (y - y1) * width * 2);
    }
}
