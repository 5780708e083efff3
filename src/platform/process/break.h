#pragma once
// Ctrl-Break: set by the interrupt signal (Ctrl-C or SIGINT from outside),
// acted on by the console at its next key read or output.

#include <csignal>

extern volatile std::sig_atomic_t BreakRequested;
