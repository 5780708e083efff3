#pragma once
// The PC's text-mode video memory: 80 x 25 cells of character byte and
// attribute byte, shown on the terminal by the console backend.
//
// The face of the memory folder: the video cells and the mode byte (here), the
// heap (heap.h) and the segment:offset view of both (far_memory.h). Every
// layer from the console up may use all three.

#include <cstdint>

#include "common/types.h"

constexpr std::uint16_t MonoSegment = 0xB000;
constexpr std::uint16_t ColorSegment = 0xB800;

extern std::uint8_t VideoMemory[ScreenBytes];

// Counts writes into VideoMemory, so the console can tell whether anything was
// drawn between two key polls. Every writer bumps it.
extern std::uint32_t VideoWriteCount;

// The BIOS video mode byte: 7 for a monochrome display, 3 for colour.
constexpr std::uint8_t MonoVideoMode = 7;
constexpr std::uint8_t ColourVideoMode = 3;
void VideoSetMode(std::uint8_t mode);

// The segment of the text buffer for the current mode: B000h in mode 7,
// else B800h.
std::uint16_t VideoSegment();
