// Bytes that one cursor move in a listing sends to the terminal.
//
//   listing_move_bench [moves]     (default 30)
//
// dosfm runs in a pseudo-terminal on a directory of 300 files (the listing
// holds the first 200). Each move is one key; its figure is the output from
// the key until the screen is still again. The least any update could carry
// is the text of the two entries that change (one loses the highlight, one
// gains it): that is the reference. A scrolling move (Down on row 19) and the
// first drawing of the whole listing are shown beside it. Moves down the
// list of nnn and of mc on the same directory, in the same run, are the
// references of a plain move and of one that scrolls the list; a peer that is
// not installed is shown as such.

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bench/bench_mc.h"
#include "bench/bench_nnn.h"
#include "bench/bench_table.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

constexpr int Files = 300;

// The grid text of file k: its name padded to 15, then its size.
std::string EntryText(int k) {
    char name[24];
    std::snprintf(name, sizeof name, "F%03d.TXT", k);
    std::string text = name;
    text.resize(15, ' ');
    return text + std::to_string(k % 10);
}

// Screen cell of entry index (1-based) when the listing's top line is top.
int EntryX(int index) {
    static const int xs[] = {1, 28, 53};
    return xs[(index - 1) % 3];
}

struct Stats {
    std::vector<std::size_t> Bytes;
    double Mean() const {
        double sum = 0;
        for (std::size_t b : Bytes) sum += static_cast<double>(b);
        return Bytes.empty() ? 0 : sum / static_cast<double>(Bytes.size());
    }
    std::size_t Min() const { return Bytes.empty() ? 0 : *std::min_element(Bytes.begin(), Bytes.end()); }
    std::size_t Max() const { return Bytes.empty() ? 0 : *std::max_element(Bytes.begin(), Bytes.end()); }
    double Median() const { return BenchMedian(std::vector<double>(Bytes.begin(), Bytes.end())); }
};

// Sends the key and waits until the cell (x, y) is highlighted and the output
// has stopped; returns the bytes that came, or -1 when the screen never got there.
long Move(PtySession& pty, std::string_view key, int x, int y) {
    std::size_t before = pty.BytesWritten();
    pty.Send(key);
    if (!pty.WaitFor([&](PtySession& s) { return Highlighted(s.Cell(x, y)); }) || !pty.WaitStable(100)) return -1;
    return static_cast<long>(pty.BytesWritten() - before);
}

// The first file name on row y of the screen ("" when there is none).
std::string FirstName(PtySession& pty, int y) {
    std::string text = pty.RowText(y);
    std::size_t at = text.find(".txt");
    return at == std::string::npos || at < 4 ? std::string() : text.substr(at - 4, 8);
}

// Moves down a peer's list from its first entry, once its listing shows: the
// bytes of each until the screen is still again, plain ones while the list
// stays where it is, scrolling ones once the row that showed the first entry
// shows another name (its selection moves from one entry to the next, its
// status line says which entry it is on). Empty when it did not start.
struct PeerMoves {
    Stats Plain;
    Stats Scrolling;
};

PeerMoves PeerDown(const PtyOptions& options, std::string_view down, std::string_view quit, int plainMoves,
                   int scrollingMoves) {
    constexpr int MostMoves = 100;
    PeerMoves moves;
    PtySession pty(options);
    int firstRow = 0;
    if (pty.WaitForText("f000.txt", 10000) && pty.WaitStable(300)) {
        for (int y = 1; y <= pty.Rows() && firstRow == 0; ++y) {
            if (pty.RowText(y).find("f000.txt") != std::string::npos) firstRow = y;
        }
    }
    if (firstRow == 0) {
        std::fprintf(stderr, "%s showed no listing:\n%s\n", options.Program.c_str(), pty.Describe().c_str());
        return moves;
    }
    for (int i = 0; i < MostMoves && static_cast<int>(moves.Scrolling.Bytes.size()) < scrollingMoves; ++i) {
        std::string nameBefore = FirstName(pty, firstRow);
        std::size_t before = pty.BytesWritten();
        pty.Send(down);
        if (!pty.WaitFor([&](PtySession& s) { return s.BytesWritten() > before; }, 2000) || !pty.WaitStable(100)) {
            return PeerMoves{};
        }
        std::size_t bytes = pty.BytesWritten() - before;
        if (FirstName(pty, firstRow) != nameBefore) {
            moves.Scrolling.Bytes.push_back(bytes);
        } else if (moves.Scrolling.Bytes.empty() && static_cast<int>(moves.Plain.Bytes.size()) < plainMoves) {
            moves.Plain.Bytes.push_back(bytes);
        }
    }
    pty.Send(quit);
    pty.WaitExit(2000);
    return moves;
}

// A peer run on dir with a home of its own (options made by make from the
// two), removed afterwards.
PeerMoves PeerMovesIn(PtyOptions (*make)(const std::string&, const std::string&), const std::string& dir,
                      std::string_view down, std::string_view quit, int plainMoves, int scrollingMoves) {
    std::string home = BenchTempDir("peer-home");
    if (home.empty()) return PeerMoves{};
    PeerMoves moves = PeerDown(make(dir, home), down, quit, plainMoves, scrollingMoves);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return moves;
}

// One row of the table beside a peer: its figure, or that it is not there.
void PeerRow(const std::string& figure, double dosfm, const char* peer, bool installed, const Stats& theirs,
             double goal) {
    std::string name = std::filesystem::path(peer).filename().string();
    char goalText[16];
    std::snprintf(goalText, sizeof goalText, "<= %.1f", goal);
    if (!installed) {
        BenchRow(figure, BenchFigure(dosfm, "B", 0), name + " not installed", 0, goalText, BenchGoal::None);
        return;
    }
    double ratio = dosfm / theirs.Median();
    BenchRow(figure, BenchFigure(dosfm, "B", 0), name + " " + BenchFigure(theirs.Median(), "B", 0), ratio, goalText,
             BenchMet(ratio <= goal));
}

void PrintPeer(const char* name, bool installed, const PeerMoves& moves) {
    if (!installed) {
        std::printf("  %-4s not installed\n", name);
        return;
    }
    std::printf("  %-4s one move down its list     mean %8.1f  min %5zu  max %5zu   (%zu moves)\n", name,
                moves.Plain.Mean(), moves.Plain.Min(), moves.Plain.Max(), moves.Plain.Bytes.size());
    std::printf("  %-4s one move that scrolls it   mean %8.1f  min %5zu  max %5zu   (%zu moves)\n", name,
                moves.Scrolling.Mean(), moves.Scrolling.Min(), moves.Scrolling.Max(), moves.Scrolling.Bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    int moves = argc > 1 ? std::atoi(argv[1]) : 30;
    if (moves <= 0 || moves > 56) moves = 30;

    std::string dir = BenchTempDir("move");
    if (dir.empty()) return 1;
    for (int k = 0; k < Files; ++k) {
        char name[24];
        std::snprintf(name, sizeof name, "/f%03d.txt", k);
        std::ofstream(dir + name) << std::string(static_cast<std::size_t>(k % 10), 'x');
    }

    PtyOptions options;
    options.Env = {{"DOSFM_DRIVE_D", dir}};
    options.WorkDir = dir;
    PtySession pty(options);
    int status = 0;
    Stats plain, scrolling;
    std::size_t wholeListing = 0;
    if (!pty.WaitForText("Please enter directory or path:") || !pty.WaitStable(100)) {
        std::fprintf(stderr, "no question:\n%s\n", pty.Describe().c_str());
        status = 1;
    } else {
        pty.Send("D:\\");
        std::size_t before = pty.BytesWritten();
        if (Move(pty, "\r", 1, 1) < 0) status = 1;
        wholeListing = pty.BytesWritten() - before;
    }
    // Right, entry by entry, along the visible lines: no scrolling.
    for (int i = 1; status == 0 && i <= moves; ++i) {
        int index = 1 + i;
        long bytes = Move(pty, PtyKeys::Right, EntryX(index), (index - 1) / 3 + 1);
        if (bytes < 0) status = 1;
        else plain.Bytes.push_back(static_cast<std::size_t>(bytes));
    }
    // Down to row 19, then Down ten times more: each scrolls the listing one row.
    if (status == 0 && Move(pty, PtyKeys::PageUp, 1, 1) < 0) status = 1;
    for (int row = 2; status == 0 && row <= 19; ++row) {
        if (Move(pty, PtyKeys::Down, 1, row) < 0) status = 1;
    }
    for (int i = 0; status == 0 && i < 10; ++i) {
        std::size_t before = pty.BytesWritten();
        int index = 3 * (19 + i) + 1;
        pty.Send(PtyKeys::Down);
        bool drawn = pty.WaitFor([&](PtySession& s) {
            std::string start;
            for (int x = 1; x <= 8; ++x) start += s.Cell(x, 19).Glyph;
            return start == EntryText(index - 1).substr(0, 8) && Highlighted(s.Cell(1, 19));
        }) && pty.WaitStable(100);
        if (!drawn) status = 1;
        else scrolling.Bytes.push_back(pty.BytesWritten() - before);
    }
    // PgDn to the last entry (200, on the listing's last line), and PgUp back.
    long pageDown = status == 0 ? Move(pty, PtyKeys::PageDown, EntryX(200), 19) : -1;
    long pageUp = pageDown >= 0 ? Move(pty, PtyKeys::PageUp, 1, 1) : -1;
    if (status == 0 && pageUp < 0) status = 1;
    if (status != 0) std::fprintf(stderr, "the screen did not show the move:\n%s\n", pty.Describe().c_str());
    pty.Send(PtyKeys::Esc);
    pty.WaitExit(2000);
    constexpr int ScrollingMoves = 10;
    bool nnnThere = BenchInstalled(BenchNnnProgram);
    bool mcThere = BenchInstalled(BenchMcProgram);
    PeerMoves nnn, mc;
    if (status == 0 && nnnThere) nnn = PeerMovesIn(BenchNnnOptions, dir, BenchNnnDown, "q", moves, ScrollingMoves);
    if (status == 0 && mcThere) mc = PeerMovesIn(BenchMcOptions, dir, BenchMcDown, PtyKeys::F10, moves, ScrollingMoves);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (status != 0) return status;
    for (auto [program, there, peer] : {std::tuple{BenchNnnProgram, nnnThere, &nnn}, {BenchMcProgram, mcThere, &mc}}) {
        if (there && (peer->Plain.Bytes.empty() || peer->Scrolling.Bytes.empty())) {
            std::fprintf(stderr, "no moves measured in %s\n", program);
            return 1;
        }
    }

    // Two entries of the listing, as the terminal shows them: one byte a cell.
    double limit = static_cast<double>(EntryText(1).size() + EntryText(2).size());
    std::printf("one cursor move in a listing of %d files (200 listed), %d moves:\n", Files, moves);
    std::printf("  bytes sent per move           mean %8.1f  min %5zu  max %5zu\n", plain.Mean(), plain.Min(),
                plain.Max());
    std::printf("  text of the two entries       %8.0f   (the limit)\n", limit);
    std::printf("  ratio move / limit            %8.2f\n", plain.Mean() / limit);
    std::printf("  scrolling move (Down, row 19) mean %8.1f  min %5zu  max %5zu   ratio to limit %6.2f\n",
                scrolling.Mean(), scrolling.Min(), scrolling.Max(), scrolling.Mean() / limit);
    std::printf("  PgDn from the first entry     %8ld   PgUp back %8ld\n", pageDown, pageUp);
    std::printf("  whole listing drawn (answer)  %8zu   ratio move / whole %6.3f\n", wholeListing,
                plain.Mean() / static_cast<double>(wholeListing));
    PrintPeer("nnn", nnnThere, nnn);
    PrintPeer("mc", mcThere, mc);
    BenchRow("bytes one cursor move sends (median of " + std::to_string(moves) + ")", BenchFigure(plain.Median(), "B", 0),
             "two entries' text " + BenchFigure(limit, "B", 0), plain.Median() / limit, "<= 64 B",
             BenchMet(plain.Median() <= 64));
    PeerRow("bytes one cursor move sends, beside nnn (medians)", plain.Median(), BenchNnnProgram, nnnThere, nnn.Plain,
            0.5);
    PeerRow("bytes one scrolling move sends, beside nnn (medians)", scrolling.Median(), BenchNnnProgram, nnnThere,
            nnn.Scrolling, 0.5);
    PeerRow("bytes one scrolling move sends, beside mc (medians)", scrolling.Median(), BenchMcProgram, mcThere,
            mc.Scrolling, 1.0);
    return 0;
}
