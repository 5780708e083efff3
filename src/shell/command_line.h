#pragma once
// Only the shell's own files use this.
//
// The command line: one path to start in, or --help or --version, which are
// answered before any terminal or drive is touched, so they work in a pipe, a
// cron job or a package check.

#include <cstdio>

struct CommandLineOutcome {
    bool Run = true;                  // no arguments or a path: start the file manager
    int ExitCode = 0;                 // otherwise: end at once with this code
    const char* StartPath = nullptr;  // the path given, if one was
};

// Answers --help and --version on out; one argument that does not start with
// "-" (and is not empty) is the path to start in; anything else is a misuse,
// reported with the usage on err (exit 2). A failed write to out ends with 1.
CommandLineOutcome HandleCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
