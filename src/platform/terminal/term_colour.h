#pragma once
// Only the terminal's own files use this.
//
// How a cell's attribute byte looks on the terminal: the CGA colours in the
// terminal's colour order, or the monochrome display's reverse, bold and
// underline.

#include <cstdint>

enum class TermColourMode {
    Mono,      // fewer than 8 colours, or NO_COLOR: attributes only
    Colour8,   // 8 colours: a bright foreground is shown bold
    Colour16,  // 16 colours or more: bright foregrounds are the bright colours
};

struct TermLook {
    int Fg;  // terminal colour number, -1 for the terminal's own (monochrome)
    int Bg;
    bool Bold;
    bool Reverse;
    bool Underline;
};

// The terminal's number for a CGA colour 0..15 (1 is blue there, red here).
int TermColourOfCga(int cga);

// The blink bit (background bit 3) is ignored.
TermLook TermLookOf(std::uint8_t attr, TermColourMode mode);

// Monochrome unless the terminal has at least 8 colours and NO_COLOR is unset
// or empty.
TermColourMode TermChooseColourMode(int colours, const char* noColor);
