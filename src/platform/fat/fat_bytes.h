#pragma once
// Only the FAT volume's own files use this.
//
// The little-endian fields of boot sectors, FATs and directory entries.

#include <cstdint>

inline std::uint32_t FatLe16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
inline std::uint32_t FatLe32(const std::uint8_t* p) { return FatLe16(p) | FatLe16(p + 2) << 16; }

inline void FatPut16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

inline void FatPut32(std::uint8_t* p, std::uint32_t v) {
    FatPut16(p, v & 0xFFFF);
    FatPut16(p + 2, v >> 16);
}
