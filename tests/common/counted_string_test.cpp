/*
 * Checks that counted strings cut text at their capacity, compare as unsigned bytes and accept a
 * view without data.
 */
#include "common/counted_string.h"

#include <gtest/gtest.h>

TEST(CountedString, AssignAndAppendKeepTheFirstCapacityCharacters) {
    CountedString<5> s;
    CsAssign(s, "abcdefgh");
    EXPECT_EQ(CsView(s), "abcde");
    CsAssign(s, "ab");
    // Two characters are held, so only "cde" of the five offered fits.
    CsAppend(s, "cdefg");
    EXPECT_EQ(CsView(s), "abcde");
    CsAppendChar(s, 'z');
    EXPECT_EQ(CsView(s), "abcde");
    CountedString<3> t;
    CsAssign(t, s);
    EXPECT_EQ(CsView(t), "abc");
}

TEST(CountedString, ComparesUnsignedBytesAndShorterPrefixFirst) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {".", "..", -1},          {"A.TXT", "AB.TXT", -1}, {"!", ".", -1}, {"ABC", "ABC", 0},
        {"\xAE", "Z", 1},         {"B", "AZZ", 1},         {"", "A", -1},
    };
    for (const Case& c : cases) {
        // Only the sign is checked; byte 0xAE is 174 unsigned, above 'Z' at 90, but negative as a
        // signed char.
        int r = CsCompare(CsMake<12>(c.a), CsMake<12>(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(CountedString, AnEmptyDefaultViewAssignsAndAppendsNothing) {
    CountedString<4> s = CsMake<4>("ab");
    // A default view has a null data pointer and length 0.
    CsAppend(s, std::string_view{});
    EXPECT_EQ(CsView(s), "ab");
    CsAssign(s, std::string_view{});
    EXPECT_EQ(s.Len, 0);
}
