#pragma once
// The file manager nnn as a reference for two figures: it is started by hand
// here, in the same kind of pseudo-terminal, on the same directory, with a
// home of its own (so no settings of the user's count), never by the tests.
// It runs in its detail mode (-d), which shows each file's size as dosfm's
// listing does; its selection moves down with j (its arrow keys are read in
// the terminal's application mode, which the harness does not send).

#include <sys/stat.h>

#include <string>

#include "bench/bench_table.h"
#include "e2e/support/pty_session.h"

constexpr const char* BenchNnnProgram = "/usr/bin/nnn";
constexpr const char* BenchNnnDown = "j";

// PtyOptions that start nnn on dir with home as its home directory.
// Makes home's configuration directory, which nnn does not make itself.
inline PtyOptions BenchNnnOptions(const std::string& dir, const std::string& home) {
    mkdir((home + "/.config").c_str(), 0700);
    PtyOptions options;
    options.Program = BenchNnnProgram;
    options.Args = {"-d", dir};
    options.Env = {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}};
    options.Unset = {"NNN_OPTS", "NNN_COLORS", "NNN_PLUG", "NNN_BMS"};
    options.WorkDir = dir;
    return options;
}
