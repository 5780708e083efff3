#pragma once
// Only the shell's own files use this.
//
// The command line: dosfm takes no arguments of its own but --help and
// --version, which are answered before any terminal or drive is touched, so
// they work in a pipe, a cron job or a package check.

#include <cstdio>

struct CommandLineOutcome {
    bool Run = true;   // no arguments: start the file manager
    int ExitCode = 0;  // otherwise: end at once with this code
};

// Answers --help and --version on out; any other argument is a misuse,
// reported with the usage on err (exit 2). A failed write to out ends with 1.
CommandLineOutcome HandleCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
