#pragma once
// The real terminal behind the console: shows the video cells through
// ncursesw and turns the terminal's input into PC keys.

#include "platform/console_backend.h"

// Takes over the terminal (or returns nullptr when standard input or output is
// not a terminal). Installs the signal handling and an exit hook that restores
// the terminal on every way out.
ConsoleBackend* TerminalStart();

// Puts the user's terminal back as it was; safe to call more than once.
void TerminalRestore();

// Around a child program: hand the terminal back in its normal mode (the screen
// as dosfm left it stays visible), then take it again and redraw everything.
// Both do nothing when the terminal was not started.
void TerminalSuspend();
void TerminalResume();
