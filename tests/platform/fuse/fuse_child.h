#pragma once
// A forked child for the FUSE tests that serve in another process than the
// test's own (to end it by a signal, or to be another user): it reports
// lines on a pipe and ends with _exit, never returning into the tests.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

struct FuseChild {
    pid_t Pid = -1;
    int Out = -1;  // what the child reports

    // The next line the child wrote, without its line end; empty at its end.
    std::string Line() const {
        std::string line;
        char c = 0;
        while (read(Out, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // Its exit code, or 128 + the signal that ended it.
    int Wait() {
        int status = 0;
        while (waitpid(Pid, &status, 0) < 0) {
            if (errno != EINTR) return -1;
        }
        close(Out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// work gets the descriptor to report on; the child ends with its result as
// the exit code.
inline FuseChild StartFuseChild(const std::function<int(int out)>& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int code = 1;
        try {
            code = work(fds[1]);
        } catch (...) {
        }
        _exit(code);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

inline void Report(int out, const std::string& line) {
    std::string text = line + "\n";
    if (write(out, text.data(), text.size()) < 0) _exit(1);
}
