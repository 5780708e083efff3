// Typing a 16 MiB text file to its end in a pseudo-terminal, beside cat of
// the same file into the same kind of pseudo-terminal, each read by a reader
// that drains the terminal as fast as it can.
//
//   type_bench [MiB]     (default 16)
//
// dosfm's time runs from the Enter that types the selected file until the
// request for a key after its end is on the screen; cat's from its start to
// the end of its output. Each is measured five times, rounds interleaved,
// and the fastest is shown, with the CPU time dosfm used for it. dosfm sends
// only what changed on the screen, at most every 20 ms: the goal is at most
// half of cat's time.

#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_table.h"
#include "e2e/support/process_probe.h"
#include "e2e/support/pty_session.h"

namespace {

constexpr int Rounds = 5;
constexpr double Goal = 0.5;  // at most this part of cat's time
constexpr const char* PressAnyKey = "Press any key to continue...";

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lines of words of different lengths, each ended by CR LF.
void WriteText(const std::string& path, std::size_t bytes) {
    static const char* words[] = {"alpha", "beta", "gamma", "delta", "file", "copy", "dos", "text", "line", "of"};
    std::string text;
    unsigned x = 1;
    while (text.size() < bytes) {
        int count = 3 + static_cast<int>((x = x * 1103515245 + 12345) >> 28) % 10;
        for (int i = 0; i < count; ++i) {
            if (i > 0) text += ' ';
            text += words[((x = x * 1103515245 + 12345) >> 24) % 10];
        }
        text += "\r\n";
    }
    text.resize(bytes);
    std::ofstream(path, std::ios::binary) << text;
}

// cat of the file on a fresh 80x25 pseudo-terminal, read to its end; seconds
// and bytes read, or -1 seconds when it failed.
double TimeCat(const std::string& path, std::size_t& bytes) {
    int master = -1;
    int slave = -1;
    winsize size{25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return -1;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
        execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    static char buffer[1 << 16];
    bytes = 0;
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once cat has ended and its output is read
        bytes += static_cast<std::size_t>(n);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = SecondsSince(start);
    close(master);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// dosfm lists D:\, types the file that is its only entry and waits for the
// request for a key; seconds from the Enter, or -1 when it failed.
double TimeDosfm(const std::string& dir, std::size_t& bytes, double& cpuSeconds) {
    PtyOptions options;
    options.Env = {{"DOSFM_DRIVE_D", dir}};
    options.WorkDir = dir;
    PtySession pty(options);
    if (!pty.WaitForText("Please enter directory or path:")) return -1;
    pty.Send("D:\\\r");
    if (!pty.WaitForText("BIG.TXT") || !pty.WaitStable()) return -1;
    std::size_t before = pty.BytesWritten();
    long long cpuBefore = CpuNanoseconds(pty.Pid());
    auto start = std::chrono::steady_clock::now();
    pty.Send("\r");
    if (!pty.WaitForText(PressAnyKey, 600000)) return -1;
    double seconds = SecondsSince(start);
    cpuSeconds = static_cast<double>(CpuNanoseconds(pty.Pid()) - cpuBefore) / 1e9;
    bytes = pty.BytesWritten() - before;
    pty.Send("k");
    pty.WaitStable();
    pty.Send(PtyKeys::Esc);
    pty.WaitExit();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    if (mib == 0) mib = 16;
    std::string dir = BenchTempDir("type-bench");
    if (dir.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string file = dir + "/big.txt";
    WriteText(file, mib << 20);

    double dosfm = 1e9;
    double dosfmCpu = 0;
    double cat = 1e9;
    std::size_t dosfmBytes = 0;
    std::size_t catBytes = 0;
    for (int round = 0; round < Rounds; ++round) {
        double cpu = 0;
        double d = TimeDosfm(dir, dosfmBytes, cpu);
        double c = TimeCat(file, catBytes);
        if (d < 0 || c < 0) {
            std::fprintf(stderr, "%s failed\n", d < 0 ? "dosfm" : "cat");
            std::filesystem::remove_all(dir);
            return 1;
        }
        if (d < dosfm) dosfmCpu = cpu;
        dosfm = std::min(dosfm, d);
        cat = std::min(cat, c);
    }
    std::filesystem::remove_all(dir);

    double ratio = dosfm / cat;
    std::printf("typing a %zu MiB text file in a pseudo-terminal, fastest of %d:\n", mib, Rounds);
    std::printf("  dosfm type : %8.3f s (%.3f s CPU), %10zu bytes sent\n", dosfm, dosfmCpu, dosfmBytes);
    std::printf("  cat        : %8.3f s, %10zu bytes sent\n", cat, catBytes);
    std::printf("  ratio dosfm / cat : %5.2f   (goal: at most %.2f)\n", ratio, Goal);
    BenchRow("typing a " + std::to_string(mib) + " MiB text file to its end", BenchFigure(dosfm, "s", 3),
             "cat " + BenchFigure(cat, "s", 3), ratio, "<= 0.5", BenchMet(ratio <= Goal));
    return 0;
}
