#pragma once
// The real terminal behind the console: shows the video cells through the
// terminal's description (terminfo) and turns its input into PC keys.
//
// The face of the terminal folder: TerminalStart, which the program's
// start-up calls to get the console's device, TerminalEndOrderly before the
// end of Esc, and TerminalRestore, the one way the terminal is put back.
// From then on the console reaches the terminal through its device interface
// only; every other header here is the terminal's own (its tests use some).

#include "platform/console/console_backend.h"

// Why TerminalStart gave no terminal.
enum class TerminalRefusal { None, NoTerminal, UnknownType, NoCursorAddressing };

struct TerminalStarted {
    ConsoleBackend* Backend;  // nullptr when refused
    TerminalRefusal Refusal;
};

// Takes over the terminal, or refuses when standard input or output is not a
// terminal, or one of a type that cannot show the screen (the terminal then
// left exactly as it was). Installs the signal handling and an exit hook that
// restores the terminal on every way out.
TerminalStarted TerminalStart();

// Puts the user's terminal back as it was; safe to call more than once. The
// last screen stays, and the cursor goes to the terminal's last row, on a
// clean line below the screen, unless the end is the orderly one of Esc.
// Called from a signal handler (which the handlers tell it) it only sends the
// bytes prepared ahead and the user's modes: async-signal-safe.
void TerminalRestore();

// The program ends as Esc ends it: the cursor is left where the console has
// it on the cleared screen.
void TerminalEndOrderly();
