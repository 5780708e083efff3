/*
 * Turns the stop into an exception that unwinds out of the call with its exit code.
 */
#include "support/dos_stop.h"

#include <gtest/gtest.h>

#include "platform/process/terminate.h"

namespace {

struct Stopped {
    int code;
};

void ThrowStopped(int code) {
    throw Stopped{code};
}

}  // namespace

DosStop DosRunStopping(const std::function<void()>& call) {
    DosStop stop;
    SysSetTerminateHandler(ThrowStopped);
    testing::internal::CaptureStderr();
    try {
        call();
    } catch (const Stopped& s) {
        stop.Code = s.code;
    }
    // Reached whether or not the call stopped, so the capture ends and the handler is reset.
    stop.Report = testing::internal::GetCapturedStderr();
    SysSetTerminateHandler(nullptr);
    return stop;
}
