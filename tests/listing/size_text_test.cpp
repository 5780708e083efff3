#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "listing/listing.h"

TEST(SizeToText, DecimalDigitsWithoutPaddingOrSeparators) {
    struct Case {
        std::int64_t size;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {1234, "1234"},
        {4294967295LL, "4294967295"},
        {10000000000LL, "10000000000"},
        {-5, "-5"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CsView(SizeToText(c.size)), c.text) << c.size;
    }
}

// A file's entry holds at most ten characters of size: larger sizes are
// counted in K, M, G or T, rounded down, so no entry reaches the next column.
TEST(EntrySizeText, FullDigitsUpToTenThenTheLargestCountThatFits) {
    struct Case {
        std::int64_t size;
        const char* text;
    } cases[] = {
        {0, "0"},
        {4294967295LL, "4294967295"},
        {9999999999LL, "9999999999"},
        {10000000000LL, "9765625K"},
        {12345678901LL, "12056327K"},
        {1023999999999LL, "999999999K"},
        {1024000000000LL, "976562M"},  // a thousand million K no longer fits
        {1048576000000000LL, "976562G"},
        {std::numeric_limits<std::int64_t>::max(), "8388607T"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CsView(EntrySizeText(c.size)), c.text) << c.size;
    }
}
