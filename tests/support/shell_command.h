#pragma once
// The shell command lines by which tests make their fixtures and ask the
// tools that judge them.

#include <sys/wait.h>

#include <cstdio>
#include <string>

// text as one word of a shell command line, whatever it holds.
inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command line's exit status (-1 when it did not exit), its output and
// errors in output.
inline int ShellStatus(const std::string& command, std::string& output) {
    output.clear();
    std::string full = command + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
