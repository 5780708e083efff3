#pragma once
// Only the DOS view's own files use this.
//
// Running a program: how the parameter line becomes its arguments, and the
// child's start shared by host programs and the emulator.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// Arguments at blanks and tabs; double quotes group blanks into an argument
// and are dropped ("" is an empty argument). No shell sees the line.
std::vector<std::string> DosSplitParams(std::string_view params);

// In a child between fork and exec (async-signal-safe calls only): every
// signal back to its default and none blocked, and deathSignal sent to the
// child should dosfm end first. Ends the child at once when dosfm, whose pid
// is given, is already gone.
void DosChildStart(int deathSignal, pid_t dosfm);
