// The stack that start-up spent, given back: pages that a deep call wrote
// below the caller are no longer the process's own afterwards, and a call
// that reaches them again finds fresh pages and runs as before.

#include "platform/terminal/term_spent_stack.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t Page = 4096;
constexpr std::size_t Deep = 64 * 1024;

struct Span {
    std::uintptr_t Begin = 0;
    std::uintptr_t End = 0;
};

// A call that writes 64 KiB of its own frame, as reading the terminal
// description does; the pages it wrote, whole ones only, and the sum of what
// it wrote, read back.
[[gnu::noinline]] Span WriteDeep(unsigned char fill, unsigned& sum) {
    volatile unsigned char buffer[Deep];
    for (std::size_t i = 0; i < Deep; ++i) buffer[i] = fill;
    sum = 0;
    for (std::size_t i = 0; i < Deep; i += Page) sum += buffer[i];
    auto begin = reinterpret_cast<std::uintptr_t>(&buffer[0]);
    return Span{(begin + Page - 1) & ~(Page - 1), (begin + Deep) & ~(Page - 1)};
}

int ResidentPages(const Span& span) {
    unsigned char resident[Deep / Page + 1] = {};
    if (mincore(reinterpret_cast<void*>(span.Begin), span.End - span.Begin, resident) != 0) return -1;
    int count = 0;
    for (std::size_t page = 0; page < (span.End - span.Begin) / Page; ++page) count += resident[page] & 1;
    return count;
}

TEST(TermSpentStack, PagesWrittenBelowTheCallerAreGivenBackAndMayBeUsedAgain) {
    unsigned sum = 0;
    Span deep = WriteDeep(7, sum);
    ASSERT_EQ(sum, 7u * (Deep / Page));
    int written = ResidentPages(deep);
    ASSERT_GT(written, 8);
    TermGiveBackSpentStack();
    // All but the few next to this frame, which the margin keeps.
    EXPECT_LE(ResidentPages(deep), 3) << written << " resident before";
    Span again = WriteDeep(9, sum);
    EXPECT_EQ(sum, 9u * (Deep / Page));
    EXPECT_GT(ResidentPages(again), 8);
}

}  // namespace
