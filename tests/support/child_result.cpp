/*
 * Forks, and brings the child's string back over a pipe. The parent reads to end of file before it
 * reaps the child, because a result larger than the pipe holds would block a child that nobody
 * reads from.
 */
#include "support/child_result.h"

#include <sys/wait.h>
#include <unistd.h>

std::string ResultOfChild(const std::function<std::string()>& work) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "(no pipe to the child)";
    pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return "(no child)";
    }
    if (child == 0) {
        close(pipeFds[0]);
        std::string result;
        try {
            result = work();
        } catch (...) {
            result = "(the child ended with an exception)";
        }
        // A write may take only part of the text, so the rest is sent from put onwards.
        for (std::size_t put = 0; put < result.size();) {
            ssize_t n = write(pipeFds[1], result.data() + put, result.size() - put);
            if (n <= 0) break;
            put += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    // While the parent held this end open, its read loop would never see end of file.
    close(pipeFds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "(the child was killed)";
    return result;
}
