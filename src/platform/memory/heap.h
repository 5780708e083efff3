#pragma once
// The program's heap: a fixed arena of 36,992 bytes, first fit, adjacent free
// space merged. Blocks are given back with the size they were taken with.

#include <cstdint>
#include <source_location>

constexpr std::uint32_t HeapSize = 36992;

// Stop-on-error: no block large enough is error 203.
void* SysGetMem(std::uint16_t size, const std::source_location& where = std::source_location::current());

// Stop-on-error: a block that was not taken, or not with this size, is error 204.
void SysFreeMem(void* block, std::uint16_t size,
                const std::source_location& where = std::source_location::current());

// Bytes of the largest free block.
std::int32_t SysMaxAvail();

// Bytes currently taken (rounded to the heap's granule); for tests and checks.
std::uint32_t HeapBytesInUse();

// Frees everything; tests only.
void HeapReset();

// The arena itself, for the segment:offset view of memory.
std::uint8_t* HeapArena();
