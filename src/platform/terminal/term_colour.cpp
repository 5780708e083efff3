#include "platform/terminal/term_colour.h"

namespace {

// CGA order: black, blue, green, cyan, red, magenta, brown, light grey;
// the terminal's: black, red, green, yellow, blue, magenta, cyan, white.
constexpr int TerminalOfCga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t BrightBit = 0x08;
constexpr int MdaUnderline = 1;  // foreground blue underlines on a monochrome display

}  // namespace

int TermColourOfCga(int cga) {
    return TerminalOfCga[cga & 7] + ((cga & BrightBit) != 0 ? 8 : 0);
}

TermLook TermLookOf(std::uint8_t attr, TermColourMode mode) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    bool bright = (fg & BrightBit) != 0;
    switch (mode) {
    case TermColourMode::Colour16:
        return TermLook{TermColourOfCga(fg), TermColourOfCga(bg), false, false, false};
    case TermColourMode::Colour8:
        return TermLook{TermColourOfCga(fg & 7), TermColourOfCga(bg), bright, false, false};
    case TermColourMode::Mono:
        break;
    }
    // A lit background is the highlight (70h); there is no other way to show one.
    bool reverse = bg != 0;
    bool underline = !reverse && (fg & 7) == MdaUnderline;
    return TermLook{-1, -1, bright, reverse, underline};
}

TermColourMode TermChooseColourMode(int colours, const char* noColor) {
    if (noColor != nullptr && noColor[0] != '\0') return TermColourMode::Mono;
    if (colours < 8) return TermColourMode::Mono;
    return colours >= 16 ? TermColourMode::Colour16 : TermColourMode::Colour8;
}
