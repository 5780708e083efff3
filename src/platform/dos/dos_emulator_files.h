#pragma once
// Only the DOS view's own files use this.
//
// The run's files: its temporary directory, the files written into it, the
// output caught there, and its removal.

#include <string>

// A new directory under TMPDIR (or /tmp), or "" when none can be made.
std::string EmulatorFilesMakeDirectory();

// The text as the file's whole content; false when it cannot be written.
bool EmulatorFilesWrite(const std::string& path, const std::string& text);

// The caught output: its end, should a program write more than the run
// screen keeps.
std::string EmulatorFilesCaught(const std::string& path);

// The directory and all it holds; links are removed, never followed.
void EmulatorFilesRemove(const std::string& dir);
