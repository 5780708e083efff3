#pragma once
// Only the terminal's own files use this.
//
// Code page 437 against Unicode: the glyph each screen byte shows, a plain
// ASCII stand-in for terminals that cannot show it, and the byte a typed
// Unicode character stands for.

#include <cstdint>

// The Unicode character shown for a CP437 byte; 00h shows as a blank (20h).
char32_t Cp437Glyph(std::uint8_t byte);

// A printable ASCII character that looks like the byte's glyph.
char Cp437AsciiStandIn(std::uint8_t byte);

// The CP437 byte whose glyph is the character, or -1 when it has none.
// Printable ASCII maps to itself.
int Cp437FromUnicode(char32_t ch);
