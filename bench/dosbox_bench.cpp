// DOS programs run in DOSBox through the run key, where the emulator works
// in dosfm's own view of the drive served over FUSE, beside the same
// emulator started directly on the same host directory in the same run.
//
//   dosbox_bench [rounds]     (default 5)
//
// - dosfm in a pseudo-terminal without a display: the clock from the Enter
//   that ends the parameter line (the run itself) until the caught output of
//   the program is shown with its "Press any key to continue...". Two
//   programs: WRITE.COM, which writes a file and exits, and READSCAN.COM,
//   which reads a 16 MiB file to its end in blocks of 32 KiB and then goes
//   through a directory of 1,000 files by FindFirst and FindNext.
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
#include <iterator>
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
double ThroughDosfm(const std::string& dir, const std::string& program) {
    PtyOptions options;
    options.Env = {{"DOSFM_DRIVE_D", dir}};
    options.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "DOSFM_DOSBOX"};
    options.WorkDir = dir;
    PtySession pty(options);
    if (!ListPath(pty, "D:\\", "BIG.BIN") || !SelectEntry(pty, program)) {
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

// The same emulator started directly with the same mounts and run; the
// program's output must hold what it says when it ends.
double Directly(const std::string& dir, const std::string& conf, const std::string& said) {
    std::filesystem::remove(dir + "/RUN/OUTPUT.TXT");
    auto start = std::chrono::steady_clock::now();
    if (!Shell("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf '" + conf +
               "' -exit </dev/null")) {
        return -1;
    }
    double ms = SecondsSince(start) * 1000;
    std::ifstream in(dir + "/RUN/OUTPUT.TXT");
    std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return output.find(said) != std::string::npos ? ms : -1;
}

// Made files taken away before each run, in both cases.
void RemoveMade(const std::string& dir) {
    for (const char* name : {"MADE.TXT", "made.txt"}) std::filesystem::remove(dir + "/" + name);
}

struct Program {
    const char* Name;     // on the drive
    const char* Source;   // in tests/e2e/dos_programs
    const char* Said;     // in its output
    const char* Figure;
    const char* Goal;
    double Most;          // the ratio it may reach
};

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
    std::string sources = std::filesystem::path(__FILE__).parent_path().string() + "/../tests/e2e/dos_programs/";
    std::filesystem::create_directories(dir + "/RUN");
    std::filesystem::create_directories(dir + "/MANY");
    for (int i = 0; i < 1000; ++i) std::ofstream(dir + "/MANY/F" + std::to_string(i) + ".TXT");
    {
        std::ofstream big(dir + "/BIG.BIN", std::ios::binary);
        std::string block(1 << 16, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 % 251);
        for (int i = 0; i < 256; ++i) big << block;
    }
    const Program programs[] = {
        {"WRITE.COM", "write", "Hello from DOS", "Run key to the end of a DOS .COM in DOSBox", "<= 1.10x", 1.10},
        {"READSCAN.COM", "readscan", "entries", "A 16 MiB read and a 1,000-entry search in DOSBox", "<= 1.25x", 1.25},
    };
    for (const Program& p : programs) {
        if (!Shell("nasm -f bin -o '" + dir + "/" + p.Name + "' '" + sources + p.Source + ".asm'")) {
            std::fprintf(stderr, "%s could not be assembled from %s\n", p.Name, sources.c_str());
            return 1;
        }
    }
    for (const Program& p : programs) {
        std::string conf = base + "/reference.conf";
        std::ofstream(conf) << "[mixer]\r\nnosound=true\r\n[autoexec]\r\n@echo off\r\nmount D \"" << dir
                            << "\"\r\nmount Y \"" << dir << "/RUN\"\r\nD:\r\nCD \\\r\n>Y:\\OUTPUT.TXT D:\\" << p.Name
                            << "\r\nexit\r\n";
        std::vector<double> dosfm, direct;
        for (int r = 0; r < rounds; ++r) {
            RemoveMade(dir);
            double through = ThroughDosfm(dir, p.Name);
            RemoveMade(dir);
            double plain = Directly(dir, conf, p.Said);
            if (through < 0 || plain < 0) {
                std::fprintf(stderr, "%s round %d failed (dosfm %.0f ms, directly %.0f ms)\n", p.Name, r + 1, through,
                             plain);
                return 1;
            }
            dosfm.push_back(through);
            direct.push_back(plain);
            std::printf("%s round %d: dosfm %.0f ms, dosbox directly %.0f ms\n", p.Name, r + 1, through, plain);
        }
        double best = *std::min_element(dosfm.begin(), dosfm.end());
        double reference = *std::min_element(direct.begin(), direct.end());
        double ratio = best / reference;
        BenchRow(p.Figure, BenchFigure(best, "ms", 0), BenchFigure(reference, "ms", 0) + " dosbox started directly",
                 ratio, p.Goal, BenchMet(ratio <= p.Most));
    }
    std::filesystem::remove_all(base);
    return 0;
}
