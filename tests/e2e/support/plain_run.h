#pragma once
// Runs a program without a terminal: in a session of its own (no controlling
// terminal), standard input from /dev/null, standard output and error caught.

#include <string>
#include <vector>

struct PlainRun {
    bool Exited = false;  // false: it could not be started, or a signal ended it
    int Code = -1;
    std::string Out;
    std::string Err;
};

// argv[0] is the program's path; the environment is the caller's, with the
// given NAME=value settings added.
PlainRun RunPlain(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// A shell command line with the system tools (/sbin, /usr/sbin) on the path:
// its output and errors together, and whether it exited 0.
struct ShellRan {
    std::string Out;
    bool Ok = false;
};
ShellRan RunShell(const std::string& command);
