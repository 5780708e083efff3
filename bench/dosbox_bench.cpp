// A DOS program run in DOSBox through the run key, beside the same emulator
// started directly in the same run.
//
//   dosbox_bench [rounds]     (default 5)
//
// - dosfm in a pseudo-terminal without a display: the clock from the Enter
//   that ends the parameter line (the run itself) until the caught output of
//   WRITE.COM, which writes a file and exits, is shown with its
//   "Press any key to continue...".
// - The reference: `dosbox -conf` of a configuration with the same mounts
//   (the drive's directory as D:, a directory for the caught output) that
//   runs the same program the same way, SDL's dummy video, from its start
//   until it has ended.
// Each figure is the fastest of the rounds. Needs dosbox and nasm.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_table.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Shell(const std::string& command) {
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The run key's work through dosfm, in milliseconds; -1 when it failed.
double ThroughDosfm(const std::string& dir) {
    PtyOptions options;
    options.Env = {{"DOSFM_DRIVE_D", dir}};
    options.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "DOSFM_DOSBOX"};
    options.WorkDir = dir;
    PtySession pty(options);
    if (!ListPath(pty, "D:\\", "RUN") || !SelectEntry(pty, "WRITE.COM")) {
        std::fprintf(stderr, "no listing: %s\n", pty.Describe().c_str());
        return -1;
    }
    pty.Send("4");
    if (!WaitForQuestion(pty, "Enter command line: ")) {
        std::fprintf(stderr, "no question: %s\n", pty.Describe().c_str());
        return -1;
    }
    auto start = std::chrono::steady_clock::now();
    pty.Send("\r");
    if (!pty.WaitForText(PressAnyKey, 60000)) {
        std::fprintf(stderr, "%s\n", pty.Describe().c_str());
        return -1;
    }
    double ms = SecondsSince(start) * 1000;
    pty.Send("k");
    WaitForCommandLoop(pty);
    pty.Send(PtyKeys::Esc);
    pty.WaitExit(5000);
    return ms;
}

// The same emulator started directly with the same mounts and run.
double Directly(const std::string& dir, const std::string& conf) {
    auto start = std::chrono::steady_clock::now();
    if (!Shell("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf '" + conf +
               "' -exit </dev/null")) {
        return -1;
    }
    double ms = SecondsSince(start) * 1000;
    return std::filesystem::exists(dir + "/MADE.TXT") ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds <= 0) rounds = 5;
    if (!Shell("command -v dosbox") || !Shell("command -v nasm")) {
        std::fprintf(stderr, "dosbox_bench needs dosbox and nasm\n");
        return 1;
    }
    std::string dir = BenchTempDir("dosbox");
    if (dir.empty()) return 1;
    std::string base = dir;
    dir = base + "/drive";
    std::string source = std::filesystem::path(__FILE__).parent_path().string() + "/../tests/e2e/dos_programs/write.asm";
    std::filesystem::create_directories(dir + "/RUN");
    if (!Shell("nasm -f bin -o '" + dir + "/WRITE.COM' '" + source + "'")) {
        std::fprintf(stderr, "WRITE.COM could not be assembled from %s\n", source.c_str());
        return 1;
    }
    std::string conf = base + "/reference.conf";
    std::ofstream(conf) << "[mixer]\r\nnosound=true\r\n[autoexec]\r\n@echo off\r\nmount D \"" << dir
                        << "\"\r\nmount Y \"" << dir << "/RUN\"\r\nD:\r\nCD \\\r\n>Y:\\OUTPUT.TXT D:\\WRITE.COM\r\nexit\r\n";

    std::vector<double> dosfm, direct;
    for (int r = 0; r < rounds; ++r) {
        std::filesystem::remove(dir + "/MADE.TXT");
        double through = ThroughDosfm(dir);
        std::filesystem::remove(dir + "/MADE.TXT");
        double plain = Directly(dir, conf);
        if (through < 0 || plain < 0) {
            std::fprintf(stderr, "round %d failed (dosfm %.0f ms, directly %.0f ms)\n", r + 1, through, plain);
            return 1;
        }
        dosfm.push_back(through);
        direct.push_back(plain);
        std::printf("round %d: dosfm %.0f ms, dosbox directly %.0f ms\n", r + 1, through, plain);
    }
    double best = *std::min_element(dosfm.begin(), dosfm.end());
    double reference = *std::min_element(direct.begin(), direct.end());
    double ratio = best / reference;
    BenchRow("Run key to the end of a DOS .COM in DOSBox", BenchFigure(best, "ms", 0),
             BenchFigure(reference, "ms", 0) + " dosbox started directly", ratio, "<= 1.10x", BenchMet(ratio <= 1.10));
    std::filesystem::remove_all(base);
    return 0;
}
