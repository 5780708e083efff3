#pragma once
// The real terminal behind the console: shows the video cells through
// ncursesw and turns the terminal's input into PC keys.

#include "platform/console/console_backend.h"

// Takes over the terminal (or returns nullptr when standard input or output is
// not a terminal). Installs the signal handling and an exit hook that restores
// the terminal on every way out.
ConsoleBackend* TerminalStart();

// Puts the user's terminal back as it was; safe to call more than once.
void TerminalRestore();

// Starts the console on the terminal, or ends the program with a message when
// there is none.
void ConInit();
