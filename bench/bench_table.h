#pragma once
// What the benchmarks share: the rows of the one table that bench/run prints,
// and where large fixtures go.
//
// Each benchmark prints what it measured as it likes, and one line per
// figure of the table:
//
//   RESULT <TAB> figure <TAB> dosfm <TAB> reference <TAB> ratio <TAB> goal <TAB> met
//
// The reference is measured in the same run; the ratio is dosfm's figure over
// it, so that it carries over from one machine to another where the figures
// themselves do not. met is "met", "NOT met", or "-" for a figure shown
// beside the others without a goal of its own.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

enum class BenchGoal { Met, NotMet, None };

inline BenchGoal BenchMet(bool met) {
    return met ? BenchGoal::Met : BenchGoal::NotMet;
}

inline void BenchRow(const std::string& figure, const std::string& dosfm, const std::string& reference, double ratio,
                     const std::string& goal, BenchGoal met) {
    const char* verdict = met == BenchGoal::Met ? "met" : met == BenchGoal::NotMet ? "NOT met" : "-";
    std::printf("RESULT\t%s\t%s\t%s\t%.2f\t%s\t%s\n", figure.c_str(), dosfm.c_str(), reference.c_str(), ratio,
                goal.c_str(), verdict);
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

// Whether a program used as a reference is there to run.
inline bool BenchInstalled(const char* program) {
    return access(program, X_OK) == 0;
}

inline double BenchMedian(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
