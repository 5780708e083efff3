#pragma once
// Shared constants of the program: screen geometry, attributes, window ids.
//
// The face of common, the vocabulary of the whole program: these constants,
// CountedString (counted_string.h) and FillBytes (fill_bytes.h). Every layer
// may use all three; common itself uses nothing of the program.

#include <cstdint>

constexpr int ScreenWidth = 80;
constexpr int ScreenHeight = 25;
constexpr int ScreenBytes = ScreenWidth * ScreenHeight * 2;  // 4000

constexpr std::uint8_t NormalAttr = 7;
constexpr std::uint8_t HighlightAttr = 112;

constexpr std::uint8_t DirOpenMark = 0xAE;   // « in code page 437
constexpr std::uint8_t DirCloseMark = 0xAF;  // »

// The most entries a listing holds: the listing's table, and the first block
// of names the directory search hands out in order without sorting the rest.
constexpr int MaxEntries = 200;

// Window ids.
constexpr std::uint8_t ListWindow = 1;
constexpr std::uint8_t CommandWindow = 2;
constexpr std::uint8_t PromptWindow = 3;
constexpr std::uint8_t RunWindow = 4;

// Result code of the file-operations layer: 0 success, 1 to 5 by what failed
// (FileOpCode names them; 255, a copy given up, is never shown).
using FileOpResult = std::uint8_t;
