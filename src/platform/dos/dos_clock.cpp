// The clock of the DOS view: a coarse monotonic one, read without a system
// call, so long work can look at it often.

#include <time.h>

#include "platform/dos/dos.h"

std::int64_t SysClockMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
