#pragma once
// The byte fill with which display texts are padded with blanks.

#include <cstdint>
#include <cstring>

// Stores value into each of the count bytes from destination; count 0 writes nothing.
inline void FillBytes(void* destination, std::uint16_t count, std::uint8_t value) {
    std::memset(destination, value, count);
}
