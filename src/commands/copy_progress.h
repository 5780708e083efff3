#pragma once
// Only the commands' own files use this (and the copy benchmark, which copies
// as the command does).
//
// What a user sees of a copy while it runs, and how it is given up: the
// answer is shown before the work starts; a copy still running after half a
// second shows the bytes copied, of how many, and the percentage on the row
// below the answer, redrawn at most ten times a second; Esc gives the copy
// up, and every other key typed meanwhile is dropped, so nothing typed
// blindly acts once the copy is over. The watch reads the coarse clock after
// every block and looks at the keyboard only every 20 ms, which costs the
// copy nothing measurable.

#include <cstdint>

// Starts watching a copy: shows what was written so far (the question, the
// answer and its line end); the progress will go where the cursor is.
void CopyProgressStart();

// The copy's watch (a CopyWatch): false once Esc was typed.
bool CopyProgressGoing(std::int64_t copied, std::int64_t total);

// After the copy: drops what was typed since the watch last looked; progress
// that was shown is brought up to the end, the cursor on the next row.
void CopyProgressEnd();
