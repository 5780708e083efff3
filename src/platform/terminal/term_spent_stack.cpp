#include "platform/terminal/term_spent_stack.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace {

// What the caller's frame and the calls made below it here may still use.
constexpr std::uintptr_t Margin = 2 * 4096;
constexpr std::uintptr_t PageMask = 4096 - 1;

}  // namespace

// Not inlined, so that the local below lies beneath the caller's frame.
[[gnu::noinline]] void TermGiveBackSpentStack() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* lowest = nullptr;
    std::size_t size = 0;
    int got = pthread_attr_getstack(&attr, &lowest, &size);
    pthread_attr_destroy(&attr);
    if (got != 0) return;
    volatile char here = 0;
    auto from = reinterpret_cast<std::uintptr_t>(lowest);
    auto to = reinterpret_cast<std::uintptr_t>(&here);
    if (to < from + Margin) return;
    // Nothing lives below the stack pointer: the range holds no frame. The
    // stack's lowest address starts a page, so the range ends on one.
    std::size_t length = (to - Margin - from) & ~PageMask;
    if (length > 0) madvise(lowest, length, MADV_DONTNEED);
}
