#pragma once
// Only the shell's own files use this.
//
// Outside text (arguments, variables) quoted for the program's messages.

#include <cstdio>

// Writes text as given, with control and non-ASCII bytes as \xNN, so that a
// stray escape sequence in an argument or a variable cannot reach the terminal.
void WriteQuoted(std::FILE* out, const char* text);
