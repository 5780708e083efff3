#pragma once
// Only the terminal's own files use this.
//
// The terminal description (terminfo, through ncurses' tinfo library alone):
// checking the type before anything is sent, reading the renderer's
// capabilities and those the terminal's other parts send, and sending them.
// This is the one file that includes the description's own header.

#include <cstddef>

#include "platform/terminal/term_render.h"

// Whether the terminal type that TERM names can show the screen, looked up in
// the terminal descriptions before the terminal itself is touched. Usable
// leaves the description set up for the rest of the run.
enum class TermTypeFit { Usable, Unknown, NoCursorAddressing };
TermTypeFit TermCheckType();

// Sets up the description of the named type for the tests (on descriptor
// fd); false when there is none.
bool TermUseType(const char* type, int fd);

// A capability string of the description set up, or nullptr when the
// terminal has none.
const char* TermCapString(const char* name);
// A numeric or boolean capability; -1 (numbers) or false when absent.
int TermCapNumber(const char* name);
bool TermCapFlag(const char* name);

// The renderer's capabilities from the description set up: glyphs in UTF-8
// or as ASCII stand-ins, colours as TermChooseColourMode picks them.
TermCaps TermReadCaps(bool utf8, const char* noColor);

// A capability string without its padding ($<...>), as bytes to send; returns
// their count (at most size, which the bytes never fill when they are cut).
std::size_t TermStripPadding(const char* cap, char* out, std::size_t size);
// The same for a capability of one or two numeric parameters.
std::size_t TermParam(const char* cap, int first, int second, char* out, std::size_t size);

// Sends a capability string straight to the terminal (nullptr: nothing).
void TermSend(const char* cap);
// Sends bytes as they are.
void TermSendBytes(const char* bytes, std::size_t length);

// After a child program, which may have switched to the alternate screen and
// not back (killed, say): switches there and back, so the normal screen is
// shown whichever was, and what the two switches save and restore (the
// cursor, on some terminals the title) stays balanced. dosfm itself never
// leaves the normal screen: its last screen stays visible after it ends and
// around a child program, as on a PC.
void TermBackToNormalScreen();
