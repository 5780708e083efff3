#pragma once
// A segment:offset view of the memory the program addresses directly: the
// video memory (segments B000h and B800h) and the heap arena (HeapSegment).
// The screen access base is such a pair, so it can designate the screen or a
// heap block laid out like it.

#include <cstdint>

constexpr std::uint16_t HeapSegment = 0x1000;

// Address of byte ofs of the memory that seg designates; nullptr for a segment
// that designates nothing.
std::uint8_t* SysFarPointer(std::uint16_t seg, std::uint16_t ofs);

// The segment:offset of a pointer into video memory or the heap arena; false
// when it points elsewhere.
bool SysFarAddress(const void* p, std::uint16_t& seg, std::uint16_t& ofs);
