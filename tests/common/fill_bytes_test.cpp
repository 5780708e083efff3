/*
 * Checks that a fill stays within its count, using untouched neighbour bytes, and that count 0
 * writes nothing.
 */
#include "common/fill_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(FillBytes, FillsExactlyCountBytes) {
    std::uint8_t bytes[7] = {1, 1, 1, 1, 1, 1, 1};
    FillBytes(bytes + 1, 5, 0x20);
    EXPECT_EQ(bytes[0], 1);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(bytes[i], 0x20);
    EXPECT_EQ(bytes[6], 1);
    FillBytes(bytes, 0, 9);
    EXPECT_EQ(bytes[0], 1);
}
