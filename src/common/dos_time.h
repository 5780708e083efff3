#pragma once
// The packed DOS date and time, the one rule every kind of drive keeps: the
// date in the high word (years from 1980, month, day), the time in the low
// word (hours, minutes, seconds halved). A date DOS cannot hold before 1980,
// or no date at all, is 1 January 1980 at midnight, its first; one after
// 2107, its last year, keeps that year.

#include <cstdint>

constexpr std::uint32_t DosFirstDate = (1u << 5 | 1u) << 16;  // 1 January 1980, 00:00:00

constexpr std::uint32_t DosPackTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980 || month < 1 || month > 12 || day < 1 || day > 31) return DosFirstDate;
    if (year > 2107) year = 2107;
    std::uint32_t date = std::uint32_t(year - 1980) << 9 | std::uint32_t(month) << 5 | std::uint32_t(day);
    std::uint32_t time = std::uint32_t(hour) << 11 | std::uint32_t(minute) << 5 | std::uint32_t(second / 2);
    return date << 16 | time;
}

static_assert(DosPackTime(1979, 12, 31, 23, 59, 59) == DosFirstDate);
static_assert(DosPackTime(1980, 1, 1, 0, 0, 1) == DosFirstDate);
static_assert(DosPackTime(2107, 12, 31, 23, 59, 58) == DosPackTime(2200, 12, 31, 23, 59, 58));
