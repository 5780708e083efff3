#pragma once
// The console: an active text window on the 80 x 25 cells, a cursor, a current
// attribute, output that wraps and scrolls, line input and key reads.
// Coordinates are 1-based; cursor positions are relative to the active window.
//
// The face of the console folder: these services for the program, and the
// device interface (console_backend.h) for what shows the cells and delivers
// the keys, the terminal and the test doubles.

#include <cstdint>
#include <string_view>

#include "common/counted_string.h"
#include "platform/console/console_backend.h"

// The current text attribute, used by all output and by ConClear.
extern std::uint8_t ConTextAttr;

// Starts the console on a backend: the terminal (which the shell's start-up
// takes) or a scripted one in tests. Without one (nullptr, or before the
// first call) the console only keeps the cells: nothing is shown, and a key
// read ends the program, since no key can ever come. A Ctrl-Break that came
// before (while the terminal was being set up) is kept and acted on at the
// first key read or output.
void ConInitWith(ConsoleBackend* device);
// The backend in use; never nullptr.
ConsoleBackend* ConBackend();

void ConSetWindow(int x1, int y1, int x2, int y2);
void ConClear();
void ConGotoXY(int x, int y);
int ConWhereX();
int ConWhereY();

struct ConOrigin {
    int X;  // 0-based absolute column of the active window's top-left cell
    int Y;  // 0-based absolute row
};
ConOrigin ConWindowOrigin();

void ConWrite(std::string_view text);
template <int N>
inline void ConWrite(const CountedString<N>& text) {
    ConWrite(CsView(text));
}
void ConWriteChar(std::uint8_t ch);
void ConWriteInt(std::int64_t value);
// Two decimals, right-aligned in at least five columns.
void ConWriteReal(double value);
void ConWriteLn();

// Line input: up to 126 characters typed (or pasted) and echoed, or up to
// the capacity of a smaller answer, where the editor stops taking more.
constexpr int ConLineMax = 126;
int ConReadLine(char* out, int most = ConLineMax);  // returns the length, out holds most bytes
template <int N>
inline void ConReadLn(CountedString<N>& out) {
    char line[ConLineMax];
    int len = ConReadLine(line, N < ConLineMax ? N : ConLineMax);
    CsAssign(out, line, static_cast<std::size_t>(len));
}
// The first character of a typed line, 13 for an empty one.
std::uint8_t ConReadChar();

// Shows everything written so far at once.
void ConFlush();

// Keys that the next line input reads before any from the device, as if the
// user had typed them (printable characters; a carriage return ends the
// line). What was typed shows before the line ends, as a typed answer does.
void ConTypeAhead(std::string_view keys);

// Hands the device where the user is, for the window title and the status
// line outside the PC screen; bytes outside printable ASCII are shown as "?".
void ConShowWhere(std::string_view title, std::string_view status);

// Key looks and reads: pasted text is no key here, so they drop it whole and
// go on waiting. An extended key gives 0, then its scan code on the next call.
bool ConKeyPressed();
std::uint8_t ConReadKey();

// For work the user may cancel while it runs: takes in what was typed
// meanwhile without waiting, drops every key of it and tells whether one was
// Esc (typed, not pasted), so nothing typed blindly acts later. Shows what was
// written so far and acts on Ctrl-Break, as a key look does.
bool ConEscTyped();

// The cursor shape, as the BIOS cursor-type service sets it: start line with
// bit 5 set hides the cursor.
void ConSetCursorType(std::uint8_t startLine, std::uint8_t endLine);

// The cursor as the backend is given it.
ConCursorState ConCursor();
