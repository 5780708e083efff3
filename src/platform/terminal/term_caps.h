#pragma once
// Only the terminal's own files use this.
//
// Terminal capabilities that the terminal backend uses beyond curses' own
// drawing, read from the terminal description once the screen is set up, and
// a way to send them that keeps their order with what curses sends.

#include <cstddef>

// A capability string, or nullptr when the terminal has none.
const char* TermCapString(const char* name);

// Whether the terminal type that TERM names can show the screen, looked up in
// the terminal descriptions before the terminal itself is touched.
enum class TermTypeFit { Usable, Unknown, NoCursorAddressing };
TermTypeFit TermCheckType();

// A capability string with its padding worked out, as bytes to send; returns
// their count (at most size).
std::size_t TermExpand(const char* cap, char* out, std::size_t size);

// Sends a capability string straight to the terminal. Call it only where
// curses has just sent everything it held (after a refresh, a cursor change or
// the end of curses), so the bytes keep their order.
void TermSend(const char* cap);

// Keeps drawing on the normal screen: the program's last screen stays visible
// after it ends and around a child program, as on a PC. Setting up the screen
// has already queued the switch to the alternate screen; this sends it out
// with the switch back, and blanks both strings so that curses never switches
// again, neither when it ends nor when it resumes. Hides the cursor.
void TermKeepNormalScreen();

// After a child program, which may have switched to the alternate screen and
// not back (killed, say): switches there and back, so the normal screen is
// shown whichever was, and what the two switches save and restore (the
// cursor, on some terminals the title) stays balanced.
void TermBackToNormalScreen();
