#pragma once
// What the benchmarks share: the rows of the one table that bench/run prints,
// and where large fixtures go.
//
// Each benchmark prints what it measured as it likes, and one line per
// figure of the table:
//
//   @row <TAB> figure <TAB> dosfm <TAB> reference <TAB> ratio <TAB> goal
//
// The reference is measured in the same run; the ratio is dosfm's figure over
// it (or what the goal compares), so that it carries over from one machine to
// another where the figures themselves do not.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

inline void BenchRow(const std::string& figure, const std::string& dosfm, const std::string& reference, double ratio,
                     const std::string& goal) {
    std::printf("@row\t%s\t%s\t%s\t%.2f\t%s\n", figure.c_str(), dosfm.c_str(), reference.c_str(), ratio, goal.c_str());
    std::fflush(stdout);
}

// A figure with its unit, as the table shows it.
inline std::string BenchFigure(double value, const char* unit, int decimals = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
    return text;
}

// A new directory under $TMPDIR (else /tmp), which bench/run points at a
// directory of its own that it removes afterwards; empty when none could be
// made.
inline std::string BenchTempDir(const char* what) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/dosfm-" + what + "-XXXXXX";
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    return mkdtemp(text.data()) != nullptr ? std::string(text.data()) : std::string();
}

inline double BenchMedian(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
