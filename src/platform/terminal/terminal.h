#pragma once
// The real terminal behind the console: shows the video cells through
// ncursesw and turns the terminal's input into PC keys.
//
// The face of the terminal folder: ConInit, which the program calls at
// start-up, and TerminalEndOrderly before the end of Esc (TerminalStart and
// TerminalRestore serve ConInit and the tests).
// From then on the console reaches the terminal through its device interface
// only; every other header here is the terminal's own (its tests use some).

#include "platform/console/console_backend.h"

// Takes over the terminal (or returns nullptr when standard input or output is
// not a terminal, or one of a type that cannot show the screen). Installs the
// signal handling and an exit hook that restores the terminal on every way out.
ConsoleBackend* TerminalStart();

// Why TerminalStart gave no terminal.
enum class TerminalRefusal { None, NoTerminal, UnknownType, NoCursorAddressing };
TerminalRefusal TerminalStartRefusal();

// Puts the user's terminal back as it was; safe to call more than once.
// The cursor goes to the terminal's last row, on a clean line below the
// screen, unless the end is the orderly one of Esc.
void TerminalRestore();

// The program ends as Esc ends it: the cursor is left where the console has
// it on the cleared screen.
void TerminalEndOrderly();

// Starts the console on the terminal, or ends the program with a message when
// there is none.
void ConInit();
