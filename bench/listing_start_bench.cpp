// Time from starting dosfm to its first listing on the terminal, and the
// memory that the listing leaves behind.
//
//   listing_start_bench [rounds]     (default 5)
//
// dosfm is started in a pseudo-terminal on directories of 1, 300 and 100,000
// host files. The clock runs from the spawn; the first question is answered
// with D:\ as soon as it shows; it stops when the listing's first entry is on
// the screen, highlighted. The directory of one file is the reference of the
// start: the start-up and the prompt alone. From the answer to the listing,
// 100,000 files are set beside `ls -f` of the same directory. Once the screen
// is still, the private memory (Private_Dirty of smaps_rollup) and the peak
// resident size (VmHWM) are read: of the 100,000-file listing beside the
// 300-file one, and of the 300-file one beside `cat` waiting in a
// pseudo-terminal. Then, in the 300-file listing, 30 moves down (the last 12
// of them scroll the listing) and the private memory once more, beside nnn
// showing the same 300-file directory (in its detail mode, see bench_nnn.h)
// after the same 30 moves down its list, measured the same way in each round.
// Each figure is the median of the rounds.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_ls.h"
#include "bench/bench_nnn.h"
#include "bench/bench_table.h"
#include "e2e/support/process_probe.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

// A directory of count empty files; the first in name order is F0000000.TXT.
std::string MakeDirectory(int count) {
    std::string dir = BenchTempDir("listing");
    if (dir.empty()) return dir;
    for (int k = 0; k < count; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%07d.txt", k);
        int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    return dir;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Moves down from the first entry before memory is read beside nnn: 18 to
// the listing's last row, the other 12 scrolling it.
constexpr int Moves = 30;

struct Run {
    double ToQuestionMs = 0;
    double ToListingMs = 0;
    double PrivateKiB = 0;
    double PeakKiB = 0;
    double MovedKiB = 0;  // after the moves
};

// The moves, one key at a time, each drawn before the next is sent.
void MoveDown(PtySession& pty, std::string_view down) {
    for (int i = 0; i < Moves; ++i) {
        std::size_t before = pty.BytesWritten();
        pty.Send(down);
        pty.WaitFor([&](PtySession& s) { return s.BytesWritten() > before; }, 2000);
        pty.WaitStable(50, 2000);
    }
    pty.WaitStable(200, 5000);
}

bool FirstEntryShown(PtySession& pty) {
    std::string start;
    for (int x = 1; x <= 12; ++x) start += pty.Cell(x, 1).Glyph;
    return start == "F0000000.TXT" && Highlighted(pty.Cell(1, 1));
}

bool RunOnce(const std::string& dir, bool move, Run& run) {
    PtyOptions options;
    options.Env = {{"DOSFM_DRIVE_D", dir}};
    options.WorkDir = dir;
    auto start = std::chrono::steady_clock::now();
    PtySession pty(options);
    if (!pty.WaitForText("Please enter directory or path:", 30000)) return false;
    run.ToQuestionMs = MsSince(start);
    pty.Send("D:\\\r");
    if (!pty.WaitFor(FirstEntryShown, 60000)) {
        std::fprintf(stderr, "%s\n", pty.Describe().c_str());
        return false;
    }
    run.ToListingMs = MsSince(start);
    pty.WaitStable(200, 5000);
    run.PrivateKiB = ProcessKiB(pty.Pid(), "smaps_rollup", "Private_Dirty:");
    run.PeakKiB = ProcessKiB(pty.Pid(), "status", "VmHWM:");
    if (move) {
        MoveDown(pty, PtyKeys::Down);
        run.MovedKiB = ProcessKiB(pty.Pid(), "smaps_rollup", "Private_Dirty:");
    }
    pty.Send(PtyKeys::Esc);
    pty.WaitExit(5000);
    return true;
}

// Private memory of nnn once its listing of the 300-file directory shows
// (its first entry on the screen) and it has made the moves; -1 when it did
// not show it.
double NnnPrivateKiB(const std::string& dir) {
    std::string home = BenchTempDir("nnn-home");
    if (home.empty()) return -1;
    double kib = -1;
    {
        PtySession pty(BenchNnnOptions(dir, home));
        if (pty.WaitForText("f0000000.txt", 10000)) {
            pty.WaitStable(200, 5000);
            MoveDown(pty, BenchNnnDown);
            kib = ProcessKiB(pty.Pid(), "smaps_rollup", "Private_Dirty:");
        } else {
            std::fprintf(stderr, "nnn showed no listing:\n%s\n", pty.Describe().c_str());
        }
        pty.Send("q");
        pty.WaitExit(2000);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return kib;
}

// Private memory of cat waiting in a pseudo-terminal: a program that holds
// nothing but its libraries.
double CatPrivateKiB() {
    PtyOptions options;
    options.Program = "cat";
    PtySession cat(options);
    cat.WaitStable(300, 5000);
    return ProcessKiB(cat.Pid(), "smaps_rollup", "Private_Dirty:");
}

// A program file just written has dirty pages in the page cache, which count
// as its private memory until they are written back.
void WriteBack(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

struct Figures {
    double Question, Listing, Private, Peak, Moved;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds <= 0) rounds = 5;
    WriteBack(DOSFM_BINARY);
    const int sizes[] = {1, 300, 100000};
    Figures figures[3] = {};
    double lsMs = 0;
    double nnnKiB = 0;
    for (int s = 0; s < 3; ++s) {
        std::string dir = MakeDirectory(sizes[s]);
        if (dir.empty()) return 1;
        std::vector<double> question, listing, priv, peak, moved, ls, nnn;
        BenchLsSeconds(dir);
        for (int r = 0; r < rounds; ++r) {
            Run run;
            if (!RunOnce(dir, sizes[s] == 300, run)) {
                std::fprintf(stderr, "no listing for %d files\n", sizes[s]);
                return 1;
            }
            question.push_back(run.ToQuestionMs);
            listing.push_back(run.ToListingMs);
            priv.push_back(run.PrivateKiB);
            peak.push_back(run.PeakKiB);
            moved.push_back(run.MovedKiB);
            ls.push_back(BenchLsSeconds(dir) * 1000);
        }
        // nnn after dosfm's rounds, so that it takes no part in their times.
        for (int r = 0; sizes[s] == 300 && r < rounds; ++r) nnn.push_back(NnnPrivateKiB(dir));
        if (sizes[s] == 300) {
            nnnKiB = BenchMedian(nnn);
            if (nnnKiB <= 0) return 1;
        }
        figures[s] = Figures{BenchMedian(question), BenchMedian(listing), BenchMedian(priv), BenchMedian(peak),
                             BenchMedian(moved)};
        if (sizes[s] == 100000) lsMs = BenchMedian(ls);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    double catKiB = CatPrivateKiB();

    std::printf("from spawn to the first listing (median of %d rounds):\n", rounds);
    for (int s = 0; s < 3; ++s) {
        std::printf("  %6d host files: question at %7.1f ms, listing at %7.1f ms, private %6.0f KiB, peak %6.0f KiB\n",
                    sizes[s], figures[s].Question, figures[s].Listing, figures[s].Private, figures[s].Peak);
    }
    const Figures& one = figures[0];
    const Figures& small = figures[1];
    const Figures& large = figures[2];
    BenchRow("start to the first listing, 300 files", BenchFigure(small.Listing, "ms"),
             "1 file " + BenchFigure(one.Listing, "ms"), small.Listing / one.Listing, "(start-up alone)", BenchGoal::None);
    double answer = large.Listing - large.Question;
    BenchRow("answer to listing shown, 100,000 files", BenchFigure(answer, "ms"), "ls -f " + BenchFigure(lsMs, "ms"),
             answer / lsMs, "<= 1.0", BenchMet(answer / lsMs <= 1.0));
    BenchRow("private memory after listing 100,000 files", BenchFigure(large.Private, "KiB", 0),
             "300 files " + BenchFigure(small.Private, "KiB", 0), large.Private / small.Private, "<= 1.2",
             BenchMet(large.Private / small.Private <= 1.2));
    char goal[64];
    std::snprintf(goal, sizeof goal, "<= +4 MiB (+%.1f)", (large.Peak - small.Peak) / 1024);
    BenchRow("peak resident, listing 100,000 files", BenchFigure(large.Peak / 1024, "MiB"),
             "300 files " + BenchFigure(small.Peak / 1024, "MiB"), large.Peak / small.Peak, goal,
             BenchMet(large.Peak - small.Peak <= 4 * 1024));
    std::snprintf(goal, sizeof goal, "<= 512 KiB (%.0f)", small.Private);
    BenchRow("private memory after listing 300 files", BenchFigure(small.Private, "KiB", 0),
             "cat waiting " + BenchFigure(catKiB, "KiB", 0), small.Private / catKiB, goal,
             BenchMet(small.Private <= 512));
    std::printf("  after %d moves down the 300 host files: dosfm private %6.0f KiB, nnn %6.0f KiB\n", Moves,
                small.Moved, nnnKiB);
    BenchRow("private memory after listing 300 files and 30 moves, beside nnn", BenchFigure(small.Moved, "KiB", 0),
             "nnn " + BenchFigure(nnnKiB, "KiB", 0), small.Moved / nnnKiB, "<= 0.65",
             BenchMet(small.Moved / nnnKiB <= 0.65));
    return 0;
}
