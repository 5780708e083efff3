#pragma once
// The console started on the terminal, once the command line and the drives
// have been dealt with; or, where there is no terminal it can use, the reason
// why on the error stream.

#include <cstdio>

// True when the console runs on the terminal; false after the message.
bool StartConsole(std::FILE* err);
