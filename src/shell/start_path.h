#pragma once
// Only the shell's own files use this.
//
// The path given on the command line, as the answer to the first question.

#include <cstdio>
#include <string>

// An argument that names an existing host entry is a host path: it becomes
// the DOS path of the drive that holds it, and its directory (for a file, the
// one that holds it; for a disk image made a drive, that drive's root) the
// default directory, as if the user had changed to it before starting. That
// holds even where the same text typed at the question would name another DOS
// entry. Any other argument is the answer as the user would type it at the
// question (its control bytes dropped, as the line input drops them), taken
// relative to the same current directory, so that it lists exactly what the
// typed text lists, the default directory left as it was. Refused on err,
// naming the argument, with false as the result (the program then ends with 2
// before the terminal is touched): a host path that no drive holds or whose
// DOS form is longer than an answer can be, an argument with a "/" that names
// nothing on the host ("No such file or directory", as the host's own tools
// say), and one longer than a typed line holds. Runs once the drives are set
// up.
bool StartPathAnswer(const char* given, std::FILE* err, std::string& answer);
