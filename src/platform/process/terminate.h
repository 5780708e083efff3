#pragma once
// How the process ends. Every way out (Esc, Ctrl-Break, the run-time error
// report, signals) goes through here so that the terminal is put back first.
//
// The face of the process folder, the bottom of the platform: how the program
// ends (here), the Ctrl-Break flag (break.h) and the run-time error report
// (run_error.h). Every layer above may use all three.

using ExitHook = void (*)();

// Registers a hook run before the process ends, most recent first. Hooks must
// be safe to run more than once.
void SysAddExitHook(ExitHook hook);

// Runs the exit hooks (each at most once per call).
void SysRunExitHooks();

// Ends the process with the exit code after running the exit hooks.
[[noreturn]] void SysTerminate(int code);

// Tests replace the final exit: the handler is called instead of std::exit and
// is expected not to return (a test handler throws). nullptr restores exit.
using TerminateHandler = void (*)(int code);
void SysSetTerminateHandler(TerminateHandler handler);
