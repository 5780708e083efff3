// How full a disk is, as the information screen writes it: the value and the
// console's two decimals in at least five columns.

#include "commands/disk_percent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/console/console.h"
#include "support/headless_fixture.h"

class DiskPercent : public HeadlessTest {
protected:
    // The text written for the figures, up to the first blank after it.
    static std::string Shown(std::int64_t freeBytes, std::int64_t sizeBytes) {
        ConClear();
        ConWriteReal(DiskPercentFull(freeBytes, sizeBytes));
        return RowText(1, 1, ConWhereX() - 1);
    }
};

TEST_F(DiskPercent, TwoDecimalsRightAlignedInFiveColumns) {
    constexpr std::int64_t TiB = std::int64_t{1} << 40;
    struct Case {
        std::int64_t free, size;
        const char* text;
    } cases[] = {
        {1000, 1000, " 0.00"},  // all free
        {0, 1000, "100.00"},    // full
        {945, 1000, " 5.50"},
        {445, 1000, "55.50"},
        {2, 3, "33.33"},
        {1, 3, "66.67"},             // rounded
        {1, 1000000, "100.00"},      // 99.9999 rounds up
        {999999, 1000000, " 0.00"},  // 0.0001 rounds down
        {TiB, 4 * TiB, "75.00"},     // past 32 bits
        {3 * TiB + 1, 4 * TiB, "25.00"},
        {-1, -1, " 0.00"},  // a drive the platform rejects
        {0, 0, " 0.00"},    // a file system of size 0: no division
        {5, 0, " 0.00"},
        {1000001, 1000000, " 0.00"},  // a hair more free than the size: no "-0.00"
        {2000, 1000, "-100.00"},      // more free than the size: the sign shows
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shown(c.free, c.size), c.text) << c.free << " of " << c.size;
    }
}
