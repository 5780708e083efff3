#include "platform/process/terminate.h"

#include <cstdlib>

namespace {

constexpr int MaxExitHooks = 8;
ExitHook exitHooks[MaxExitHooks];
int exitHookCount = 0;
TerminateHandler terminateHandler = nullptr;

}  // namespace

void SysAddExitHook(ExitHook hook) {
    if (exitHookCount < MaxExitHooks) exitHooks[exitHookCount++] = hook;
}

void SysRunExitHooks() {
    for (int i = exitHookCount - 1; i >= 0; --i) exitHooks[i]();
}

void SysSetTerminateHandler(TerminateHandler handler) {
    terminateHandler = handler;
}

void SysTerminate(int code) {
    SysRunExitHooks();
    if (terminateHandler != nullptr) terminateHandler(code);
    std::exit(code);
}
