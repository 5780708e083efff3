#pragma once
// Only the terminal's own files use this.
//
// The restore that the signal path sends: the bytes that put the terminal's
// look back (the cursor's place, attributes, colours, cursor, the user's
// cursor style), made ahead of time, and the user's terminal modes. Kept in plain global state, so that
// a handler can use it at any moment, also while the program is ending.

#include <termios.h>

#include <csignal>

// The terminal modes the user had before dosfm took the terminal.
extern termios TermUserModes;

// Set once the terminal has been put back, by the normal end or a signal.
extern volatile std::sig_atomic_t TermRestored;

// Makes the restore anew with the given cursor style reset (may be empty).
// The first call makes one available at all; a later one replaces it while a
// signal may be reading the earlier.
void TermPrepareRawRestore(const char* cursorStyleReset);

// Makes anew the cursor move that the restore sends first (nullptr: none),
// so that the shell goes on where the end leaves the cursor.
void TermPrepareRawCursor(const char* move);

// Async-signal-safe: puts the terminal back with plain writes, once, when a
// restore has been prepared and the terminal is not back already. Only
// TerminalRestore calls it, from a handler or before the terminal started.
void TermSendRawRestore();
