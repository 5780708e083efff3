#pragma once
// Only the terminal's own files use this.
//
// The stack that start-up has spent, given back. Reading the terminal
// description runs tens of KiB deep once (ncurses reads the description's
// file through a 32 KiB buffer on the stack and builds its tables below
// that), and the pages it wrote would stay the process's own for the whole
// run, although the command loop never reaches that deep again.

// Gives the kernel back the main thread's stack pages below the caller's
// frame (a margin of two pages left), which then read as new, zeroed pages
// should a call reach them again. Called from the main thread once start-up's
// deep calls are over.
void TermGiveBackSpentStack();
