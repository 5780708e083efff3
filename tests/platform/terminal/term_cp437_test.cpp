// The code page 437 glyph table and its way back from typed characters.

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

#include "platform/terminal/term_cp437.h"

namespace {

TEST(TermCp437, GlyphsOfKnownBytes) {
    // Bytes that ASCII uses as controls are expected as pictures, such as 0x0D as a note, while
    // byte 0 shows as a blank.
    struct {
        std::uint8_t Byte;
        char32_t Glyph;
    } cases[] = {
        {0x00, U' '},    {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x1F, U'\u25BC'},
        {0x41, U'A'},    {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xAE, U'\u00AB'},
        {0xAF, U'\u00BB'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'},
        {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'},
        {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(c.Byte), c.Glyph) << "byte " << int(c.Byte);
}

TEST(TermCp437, EveryByteComesBackFromItsGlyph) {
    // Starts at 1 because bytes 0 and 0x20 share the space glyph, and the way back can give only
    // one of them.
    for (int byte = 1; byte < 256; ++byte) {
        EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(byte))), byte) << "byte " << byte;
    }
    EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), -1);  // the euro sign has no byte
    EXPECT_EQ(Cp437FromUnicode(0), -1);
}

TEST(TermCp437, EveryGlyphTakesOneColumn) {
    const char* saved = std::setlocale(LC_CTYPE, nullptr);
    // Copied because the string setlocale returns may be overwritten by the next call.
    std::string restore = saved != nullptr ? saved : "C";
    // wcwidth follows LC_CTYPE and needs a UTF-8 locale to measure these glyphs. A failed
    // setlocale changes nothing, so the skip has nothing to restore.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(Cp437Glyph(static_cast<std::uint8_t>(byte)))), 1) << "byte " << byte;
    }
    // Reached even after a wrong width, since EXPECT_EQ does not leave the test; later tests in
    // the process get their locale back.
    std::setlocale(LC_CTYPE, restore.c_str());
}

TEST(TermCp437, AsciiStandInsArePrintable) {
    for (int byte = 0; byte < 256; ++byte) {
        char c = Cp437AsciiStandIn(static_cast<std::uint8_t>(byte));
        // The range runs from space to tilde and leaves out DEL, 0x7F.
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << byte;
    }
    EXPECT_EQ(Cp437AsciiStandIn(0xC4), '-');
    EXPECT_EQ(Cp437AsciiStandIn(0xBA), '|');
    EXPECT_EQ(Cp437AsciiStandIn(0xC9), '+');
    EXPECT_EQ(Cp437AsciiStandIn(0xAE), '<');
    EXPECT_EQ(Cp437AsciiStandIn(0xAF), '>');
    EXPECT_EQ(Cp437AsciiStandIn(0xDB), '#');
    EXPECT_EQ(Cp437AsciiStandIn(0x82), 'e');
    EXPECT_EQ(Cp437AsciiStandIn(0xFF), ' ');
}

}  // namespace
