// Attribute bytes as terminal colours and monochrome attributes.

#include <gtest/gtest.h>

#include "platform/terminal/term_colour.h"

namespace {

TEST(TermColour, CgaOrderMapsOntoTheTerminalOrder) {
    // black, blue, green, cyan, red, magenta, brown, light grey, then bright.
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // CGA numbers keep blue in bit 0 and red in bit 2, the terminal the other way round, so those
    // bits swap: CGA 1 gives 4 and CGA 6 gives 3.
    for (int cga = 0; cga < 16; ++cga) EXPECT_EQ(TermColourOfCga(cga), expected[cga]) << "CGA " << cga;
}

TEST(TermColour, SixteenColours) {
    // The low nibble is the foreground, bits 4 to 6 the background: CGA 14 on 1 become 11 and 4.
    TermLook look = TermLookOf(0x1E, TermColourMode::Colour16);  // yellow on blue
    EXPECT_EQ(look.Fg, 11);
    EXPECT_EQ(look.Bg, 4);
    EXPECT_FALSE(look.Bold);
    look = TermLookOf(0xCF, TermColourMode::Colour16);  // blink bit: ignored, bright white on red
    EXPECT_EQ(look.Fg, 15);
    EXPECT_EQ(look.Bg, 1);
}

TEST(TermColour, EightColoursShowBrightAsBold) {
    // With eight colours, 14 loses its bright bit and becomes CGA 6, terminal 3; bold stands for
    // the lost bit.
    TermLook look = TermLookOf(0x1E, TermColourMode::Colour8);
    EXPECT_EQ(look.Fg, 3);
    EXPECT_EQ(look.Bg, 4);
    EXPECT_TRUE(look.Bold);
    look = TermLookOf(0x07, TermColourMode::Colour8);
    EXPECT_EQ(look.Fg, 7);
    EXPECT_EQ(look.Bg, 0);
    EXPECT_FALSE(look.Bold);
}

TEST(TermColour, Monochrome) {
    struct {
        std::uint8_t Attr;
        bool Bold, Reverse, Underline;
    } cases[] = {
        {0x07, false, false, false}, {0x70, false, true, false}, {0x0F, true, false, false},
        {0x01, false, false, true},  {0x09, true, false, true},  {0x71, false, true, false},
        {0xF0, false, true, false},
    };
    // Foreground 1 means underline, but not on the reversed background: 0x71 is reverse only. Bit
    // 7 adds nothing, so 0xF0 looks like 0x70.
    for (const auto& c : cases) {
        TermLook look = TermLookOf(c.Attr, TermColourMode::Mono);
        EXPECT_EQ(look.Fg, -1);
        EXPECT_EQ(look.Bold, c.Bold) << std::hex << int(c.Attr);
        EXPECT_EQ(look.Reverse, c.Reverse) << std::hex << int(c.Attr);
        EXPECT_EQ(look.Underline, c.Underline) << std::hex << int(c.Attr);
    }
}

// The colour count decides unless the second argument overrules it: "1" forces Mono even at 256
// colours.
TEST(TermColour, ChoosesTheMode) {
    EXPECT_EQ(TermChooseColourMode(256, nullptr), TermColourMode::Colour16);
    EXPECT_EQ(TermChooseColourMode(16, ""), TermColourMode::Colour16);
    EXPECT_EQ(TermChooseColourMode(8, nullptr), TermColourMode::Colour8);
    EXPECT_EQ(TermChooseColourMode(2, nullptr), TermColourMode::Mono);
    EXPECT_EQ(TermChooseColourMode(0, nullptr), TermColourMode::Mono);
    EXPECT_EQ(TermChooseColourMode(256, "1"), TermColourMode::Mono);
}

}  // namespace
