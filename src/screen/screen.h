#pragma once
// Direct access to the 80 x 25 character/attribute cells through one movable
// base (ScreenSeg:ScreenOfs). Pointed at the video memory the operations draw
// on the screen; pointed at a heap block laid out like it, they draw there.
// Coordinates are absolute (column 1-80, row 1-25); attributes are explicit;
// nothing is clipped: a run past column 80 continues on the next row.
//
// The face of the screen folder, its only header.

#include <cstdint>
#include <string_view>

#include "common/counted_string.h"

extern std::uint16_t ScreenSeg;
extern std::uint16_t ScreenOfs;
extern std::uint8_t ScreenCols;
extern std::uint8_t ScreenRows;

void ScrInit();
void ScrSetOffset(std::uint16_t offset);

void ScrPutCell(std::uint8_t x, std::uint8_t y, std::uint8_t ch, std::uint8_t attr);
void ScrPutRun(std::uint16_t count, std::uint8_t x, std::uint8_t y, std::uint8_t ch, std::uint8_t attr);
void ScrGetCell(std::uint8_t x, std::uint8_t y, std::uint8_t& ch, std::uint8_t& attr);

void ScrWriteText(std::uint8_t x, std::uint8_t y, std::uint8_t attr, std::string_view text);
template <int N>
inline void ScrWriteText(std::uint8_t x, std::uint8_t y, std::uint8_t attr, const CountedString<N>& text) {
    ScrWriteText(x, y, attr, CsView(text));
}

// Buffer cell index is 1-based; a cell is two bytes in the buffer.
void ScrPutCells(std::uint8_t x, std::uint8_t y, std::uint16_t index, std::uint16_t count, const void* buffer);
void ScrGetCells(std::uint8_t x, std::uint8_t y, std::uint16_t index, std::uint16_t count, void* buffer);

void ScrClearRow(std::uint8_t y, std::uint8_t attr);

// n = 1..127 scrolls the rectangle up by n rows, 128..255 down by 256 - n;
// vacated rows become blanks in attr.
void ScrScroll(std::uint8_t n, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, std::uint8_t attr);

// Copies the rectangle from a full-screen buffer (rows of 160 bytes); the
// rectangle's top-left cell receives buffer cell (bx, by).
void ScrPutRect(const void* buffer, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                std::uint8_t bx, std::uint8_t by);
