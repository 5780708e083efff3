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

// Registers a hook that must run also when a signal ends the process from
// inside its handler, where nothing else may run: it makes only
// async-signal-safe calls on what it prepared beforehand. Ending the usual
// way runs these hooks too, before the others.
void SysAddSignalSafeExitHook(ExitHook hook);

// Runs the signal-safe hooks, then the others (each at most once per call).
void SysRunExitHooks();

// Runs only the signal-safe hooks: for a signal handler that ends the process.
void SysRunSignalSafeExitHooks();

// Ends the process with the exit code after running the exit hooks.
[[noreturn]] void SysTerminate(int code);

// Tests replace the final exit: the handler is called instead of std::exit and
// is expected not to return (a test handler throws). nullptr restores exit.
using TerminateHandler = void (*)(int code);
void SysSetTerminateHandler(TerminateHandler handler);
