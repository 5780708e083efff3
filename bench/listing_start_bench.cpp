// Time from starting dosfm to its first listing on the terminal.
//
//   listing_start_bench [rounds]     (default 3)
//
// dosfm is started in a pseudo-terminal on directories of 1, 300 and 100,000
// host files. The clock runs from the spawn; the first question is answered
// with D:\ as soon as it shows; it stops when the listing's first entry is on
// the screen, highlighted. The directory of one file is the reference: the
// start-up and the prompt alone. Each figure is the median of the rounds.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/pty_session.h"

namespace {

bool Highlighted(const PtyCell& cell) {
    return cell.Reverse || (cell.Fg == 0 && cell.Bg == 7);
}

// A directory of count empty files; the first in name order is F0000000.TXT.
std::string MakeDirectory(int count) {
    char pattern[] = "/tmp/dosfm-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return "";
    std::string dir = pattern;
    for (int k = 0; k < count; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%07d.txt", k);
        int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
    }
    return dir;
}

struct Timing {
    double ToQuestionMs;
    double ToListingMs;
};

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool FirstEntryShown(PtySession& pty) {
    std::string start;
    for (int x = 1; x <= 12; ++x) start += pty.Cell(x, 1).Glyph;
    return start == "F0000000.TXT" && Highlighted(pty.Cell(1, 1));
}

bool TimeOnce(const std::string& dir, Timing& timing) {
    PtyOptions options;
    options.Env = {{"DOSFM_DRIVE_D", dir}};
    options.WorkDir = dir;
    auto start = std::chrono::steady_clock::now();
    PtySession pty(options);
    if (!pty.WaitForText("Please enter directory or path:", 30000)) return false;
    timing.ToQuestionMs = MsSince(start);
    pty.Send("D:\\\r");
    if (!pty.WaitFor(FirstEntryShown, 60000)) {
        std::fprintf(stderr, "%s\n", pty.Describe().c_str());
        return false;
    }
    timing.ToListingMs = MsSince(start);
    pty.Send(PtyKeys::Esc);
    pty.WaitExit(5000);
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds <= 0) rounds = 3;
    const int sizes[] = {1, 300, 100000};
    double listing[3] = {}, question[3] = {};
    for (int s = 0; s < 3; ++s) {
        std::string dir = MakeDirectory(sizes[s]);
        if (dir.empty()) return 1;
        std::vector<double> toListing, toQuestion;
        for (int r = 0; r < rounds; ++r) {
            Timing timing{};
            if (!TimeOnce(dir, timing)) {
                std::fprintf(stderr, "no listing for %d files\n", sizes[s]);
                return 1;
            }
            toQuestion.push_back(timing.ToQuestionMs);
            toListing.push_back(timing.ToListingMs);
        }
        listing[s] = Median(toListing);
        question[s] = Median(toQuestion);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::printf("from spawn to the first listing (median of %d rounds):\n", rounds);
    for (int s = 0; s < 3; ++s) {
        std::printf("  %6d host files: question at %8.1f ms, listing at %8.1f ms, scan and draw %8.1f ms,"
                    " ratio to 1 file %6.2f\n",
                    sizes[s], question[s], listing[s], listing[s] - question[s], listing[s] / listing[0]);
    }
    std::printf("  ratio 100000 / 300 files: %.2f (whole start), %.2f (scan and draw after the answer)\n",
                listing[2] / listing[1], (listing[2] - question[2]) / (listing[1] - question[1]));
    return 0;
}
