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
