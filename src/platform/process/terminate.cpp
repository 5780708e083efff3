/*
 * Keeps two fixed lists of hooks and runs each from its newest entry back to its oldest, the
 * signal-safe list first. SysTerminate runs both before it ends the process.
 */
#include "platform/process/terminate.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace {

constexpr int MaxExitHooks = 8;
ExitHook exitHooks[MaxExitHooks];
int exitHookCount = 0;
ExitHook signalSafeHooks[MaxExitHooks];
volatile std::sig_atomic_t signalSafeHookCount = 0;
TerminateHandler terminateHandler = nullptr;

}  // namespace

void SysAddExitHook(ExitHook hook) {
    // With all eight slots taken, a further hook is ignored.
    if (exitHookCount < MaxExitHooks) exitHooks[exitHookCount++] = hook;
}

void SysAddSignalSafeExitHook(ExitHook hook) {
    int count = signalSafeHookCount;
    if (count >= MaxExitHooks) return;
    signalSafeHooks[count] = hook;
    // Counted only once it is in place, for a handler that reads meanwhile.
    std::atomic_signal_fence(std::memory_order_release);
    signalSafeHookCount = count + 1;
}

void SysRunSignalSafeExitHooks() {
    for (int i = signalSafeHookCount - 1; i >= 0; --i) signalSafeHooks[i]();
}

void SysRunExitHooks() {
    SysRunSignalSafeExitHooks();
    for (int i = exitHookCount - 1; i >= 0; --i) exitHooks[i]();
}

void SysSetTerminateHandler(TerminateHandler handler) {
    terminateHandler = handler;
}

void SysTerminate(int code) {
    SysRunExitHooks();
    // A handler that throws leaves here; if it returns, std::exit still ends the process, as
    // noreturn demands.
    if (terminateHandler != nullptr) terminateHandler(code);
    std::exit(code);
}
