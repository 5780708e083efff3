#pragma once
// The program's main body: start-up, the command loop, the exit sequence.
//
// The face of the shell, the top of the program: what main runs and what
// the tests drive. Its other headers are its own.

extern bool QuitRequested;

// Runs everything after the console is set up; returns the exit code.
int RunProgram();

// The parts of RunProgram that tests and benchmarks drive: the start-up up to
// the first listing, the fixed screen it lays out, and the command loop until
// a key quits.
void StartUp();
// The listing window and the command window with its help lines, the listing
// window current and the cursor hidden: start-up after the window stack exists.
void LayOutFixedScreen();
void CommandLoop();
