/*
 * Forks and executes a program with its output and errors on two pipes, reads both until they end,
 * and only then reaps it and records its exit status. RunShell goes through the same path with
 * /bin/sh, the errors sent into the output pipe.
 */
#include "e2e/support/plain_run.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads both pipes to their ends, whichever fills first.
void Drain(int outFd, int errFd, PlainRun& run) {
    // Both pipes are watched at once: reading one to its end first could leave the program blocked
    // on the other once that is full.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&run.Out, &run.Err};
    int open = 2;
    while (open > 0) {
        // The ten seconds bound one silence on both pipes, not the whole run, since each poll
        // starts them anew.
        if (poll(fds, 2, 10000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                // poll skips an entry whose descriptor is negative, so the ended pipe no longer
                // wakes it.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

PlainRun RunPlain(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    PlainRun run;
    int out[2];
    int err[2];
    // The pipe ends close at the exec; the copies dup2 makes do not inherit that flag, so the
    // program keeps them as its output and errors.
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its write ends before draining, or the reads would never meet the end
    // of the pipes.
    close(out[1]);
    close(err[1]);
    if (pid > 0) Drain(out[0], err[0], run);
    close(out[0]);
    close(err[0]);
    if (pid < 0) return run;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.Exited = true;
        run.Code = WEXITSTATUS(status);
    }
    return run;
}

ShellRan RunShell(const std::string& command) {
    PlainRun run = RunPlain({"/bin/sh", "-c", "PATH=\"$PATH:/sbin:/usr/sbin\" " + command + " 2>&1"});
    return ShellRan{run.Out, run.Exited && run.Code == 0};
}
