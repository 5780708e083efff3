#pragma once
// The file manager mc as a reference for the bytes of a move: it is started
// by hand here, in the same kind of pseudo-terminal, on the same directory
// in both its panels, with a home of its own (so no settings of the user's
// count), never by the tests. It runs without its subshell and without the
// mouse; its selection moves down with the Down key as the terminal sends it
// in its application mode, which mc turns on.

#include <sys/stat.h>

#include <string>

#include "e2e/support/pty_session.h"

constexpr const char* BenchMcProgram = "/usr/bin/mc";
constexpr const char* BenchMcDown = "\x1bOB";

// PtyOptions that start mc on dir with home as its home directory.
inline PtyOptions BenchMcOptions(const std::string& dir, const std::string& home) {
    mkdir((home + "/.config").c_str(), 0700);
    PtyOptions options;
    options.Program = BenchMcProgram;
    options.Args = {"--nosubshell", "--nomouse", dir, dir};
    options.Env = {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"XDG_DATA_HOME", home + "/.local"},
                   {"XDG_CACHE_HOME", home + "/.cache"}, {"SHELL", "/bin/sh"}};
    options.Unset = {"MC_SKIN", "MC_HOME", "MC_DATADIR"};
    options.WorkDir = dir;
    return options;
}
