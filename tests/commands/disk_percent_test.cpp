#include "commands/disk_percent.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

std::string Percent(std::int64_t freeBytes, std::int64_t sizeBytes) {
    return std::string(CsView(DiskPercentText(freeBytes, sizeBytes)));
}

}  // namespace

TEST(DiskPercent, TwoDecimalsRightAlignedInFiveColumns) {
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
        {1, 3, "66.67"},                // rounded
        {1, 1000000, "100.00"},         // 99.9999 rounds up
        {999999, 1000000, " 0.00"},     // 0.0001 rounds down
        {TiB, 4 * TiB, "75.00"},        // past 32 bits
        {3 * TiB + 1, 4 * TiB, "25.00"},
        {-1, -1, " 0.00"},              // a drive the platform rejects
        {0, 0, " 0.00"},                // a file system of size 0: no division
        {5, 0, " 0.00"},
        {2000, 1000, "-100.00"},        // more free than the size: the sign shows
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Percent(c.free, c.size), c.text) << c.free << " of " << c.size;
    }
}

// A locale whose decimal separator is a comma, built for the test where the
// system has the locale sources.
TEST(DiskPercent, DecimalPointUnderACommaLocale) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "dosfm-locale-test";
    std::filesystem::create_directories(dir);
    std::string command = "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8";
    setenv("LOCPATH", dir.c_str(), 1);
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ASSERT_NE(set, nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    EXPECT_STREQ(probe, "1,50");  // the locale is in force

    std::string text = Percent(445, 1000);

    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(text, "55.50");
}
