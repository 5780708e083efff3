#pragma once
// Only the shell's own files use this.
//
// The path given on the command line, as the answer to the first question.

#include <cstdio>
#include <string>

// A DOS path (one that starts with a drive letter and a colon) is the answer
// as given; a host path becomes the DOS path of the drive that holds it. A
// path that no drive holds, or whose DOS form is longer than an answer can
// be, is reported on err, naming it, and the result is false: the program
// ends with 2 before the terminal is touched. Runs once the drives are set up.
bool StartPathAnswer(const char* given, std::FILE* err, std::string& answer);
