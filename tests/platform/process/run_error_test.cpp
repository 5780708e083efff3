/*
 * Checks how a runtime error code and its location become the one-line report, and how a source
 * position is turned into a segment and offset pair.
 */
#include "platform/process/run_error.h"

#include <gtest/gtest.h>

#include <string>

TEST(RunError, ReportNamesTheCodeInThreeDigitsAndTheLocationInHex) {
    char text[40];
    int len = FormatRunError(text, 5, CodeLocation{0x1A2B, 0x00C4});
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(len)), "Runtime error 005 at 1A2B:00C4.\r\n");
    len = FormatRunError(text, 203, CodeLocation{0, 0xFFFF});
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(len)), "Runtime error 203 at 0000:FFFF.\r\n");
}

TEST(RunError, LocationIsTheCallersLineAndFile) {
    // These two calls must stay on adjacent lines, since the offsets are expected to differ by
    // exactly one.
    CodeLocation here = CodeLocationOf(std::source_location::current());
    CodeLocation again = CodeLocationOf(std::source_location::current());
    EXPECT_EQ(here.Segment, again.Segment);
    EXPECT_EQ(again.Offset, here.Offset + 1);
}
