#pragma once
// The reference that the directory benchmarks set dosfm beside: `ls -f` of
// the same host directory, run as a program of its own with its output thrown
// away, so that it reads the directory without sorting or stat-ing anything.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

// Seconds from the spawn of `ls -f dir` to its end; -1 when it could not start.
inline double BenchLsSeconds(const std::string& dir) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char ls[] = "ls";
    char flag[] = "-f";
    std::string path = dir;
    char* argv[] = {ls, flag, path.data(), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    double seconds = -1;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) == 0) {
        waitpid(pid, nullptr, 0);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}
