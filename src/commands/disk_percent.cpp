#include "commands/disk_percent.h"

#include <cmath>
#include <cstdio>

CountedString<32> DiskPercentText(std::int64_t freeBytes, std::int64_t sizeBytes) {
    double percent = 0.0;
    if (sizeBytes != 0) {
        percent = (1.0 - static_cast<double>(freeBytes) / static_cast<double>(sizeBytes)) * 100.0;
    }
    // Hundredths put together as integers: printf's "%f" would write the
    // decimal separator of the user's numeric locale.
    long long hundredths = std::llround(percent * 100.0);
    bool negative = hundredths < 0;
    unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(hundredths) : static_cast<unsigned long long>(hundredths);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%s%llu.%02llu", negative ? "-" : "", magnitude / 100, magnitude % 100);
    char text[40];
    int len = std::snprintf(text, sizeof text, "%5s", digits);
    CountedString<32> result;
    CsAssign(result, text, static_cast<std::size_t>(len));
    return result;
}
