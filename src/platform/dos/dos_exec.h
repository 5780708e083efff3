#pragma once
// Only the DOS view's own files use this.
//
// Running a program: how the parameter line becomes its arguments, and the
// child's start and the console's hand-over shared by host programs and the
// emulator.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The most of a parameter line that a program is given: a DOS command tail.
constexpr std::size_t DosParamsMax = 126;

// Arguments at blanks and tabs; double quotes group blanks into an argument
// and are dropped ("" is an empty argument). No shell sees the line.
std::vector<std::string> DosSplitParams(std::string_view params);

// In a child between fork and exec (async-signal-safe calls only): every
// signal back to its default and none blocked, and deathSignal sent to the
// child should dosfm end first. Ends the child at once when dosfm, whose pid
// is given, is already gone.
void DosChildStart(int deathSignal, pid_t dosfm);

// The console to a child program until it ends, and back. A child that reads
// no keys (the emulator without a display) gets it without keys: what is
// typed meanwhile is neither shown nor kept, and Ctrl-C still interrupts.
void DosHandConsole(bool keysReachChild);
void DosTakeConsoleBack();
