// Cost of the prompt window's open and close.
//
// 1. In process, headless: time of one OpenWindow + CloseActiveWindow of the
//    prompt window over the start-up layout, beside one whole-screen
//    ScrPutRect (the copy that every close ends with).
// 2. On a pseudo-terminal, through the real terminal backend in a child
//    process: the bytes that one close sends to the terminal, beside the size
//    of the cells that the close changed (the least any update could carry)
//    and beside the bytes of a full repaint of the same screen.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/bench_table.h"
#include "common/types.h"
#include "platform/console/console.h"
#include "platform/terminal/terminal.h"
#include "support/headless_console.h"
#include "platform/memory/heap.h"
#include "platform/memory/video.h"
#include "screen/screen.h"
#include "windows/prompt.h"
#include "shell/shell.h"
#include "windows/windows.h"

namespace {

constexpr int Pairs = 20000;
constexpr int PtyRounds = 10;

// The start-up layout with a listing-like text in the listing window and
// one highlighted entry, the listing window current.
void LayOutScreen() {
    InitWindows();
    LayOutFixedScreen();
    for (int row = 1; row <= 19; ++row) {
        for (int col = 0; col < 3; ++col) {
            char entry[48];
            int len = std::snprintf(entry, sizeof entry, " FILE%02d%d.TXT %12d", row, col, row * 1000 + col * 37);
            std::uint8_t attr = row == 1 && col == 0 ? HighlightAttr : NormalAttr;
            ScrWriteText(static_cast<std::uint8_t>(1 + col * 26), static_cast<std::uint8_t>(row), attr,
                         std::string_view(entry, static_cast<std::size_t>(len)));
        }
    }
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void InProcess() {
    HeadlessConsole console;
    HeapReset();
    ConInitWith(&console);
    ScrInit();
    LayOutScreen();
    std::uint32_t heap = HeapBytesInUse();

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Pairs; ++i) {
        OpenPromptWindow();
        CloseActiveWindow();
    }
    double pair = SecondsSince(start) / Pairs;

    static std::uint8_t screen[ScreenBytes];
    std::memcpy(screen, VideoMemory, sizeof screen);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < Pairs; ++i) {
        screen[(i % 2000) * 2] ^= 1;
        ScrPutRect(screen, 1, 1, 80, 25, 1, 1);
    }
    double copy = SecondsSince(start) / Pairs;

    std::printf("in process (headless), %d pairs:\n", Pairs);
    std::printf("  open + close of the prompt window  %8.3f us\n", pair * 1e6);
    std::printf("  one whole-screen ScrPutRect        %8.3f us\n", copy * 1e6);
    std::printf("  ratio                              %8.1f x\n", pair / copy);
    std::printf("  heap after the pairs: %s\n", HeapBytesInUse() == heap ? "as before" : "CHANGED (leak)");
    BenchRow("open and close of the prompt window, in process", BenchFigure(pair * 1e6, "us", 2),
             "whole-screen copy " + BenchFigure(copy * 1e6, "us", 2), pair / copy,
             "heap as before", BenchMet(HeapBytesInUse() == heap));
}

// ---- pseudo-terminal part -------------------------------------------------

bool ReadFull(int fd, void* data, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void WriteFull(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) std::_Exit(3);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

int ChangedCells(const std::uint8_t* before) {
    int changed = 0;
    for (int i = 0; i < ScreenBytes; i += 2) {
        if (before[i] != VideoMemory[i] || before[i + 1] != VideoMemory[i + 1]) ++changed;
    }
    return changed;
}

// The child: the real terminal backend on the pty, driven by one-byte
// commands; each answer follows the terminal output of the step.
[[noreturn]] void Child(int slave, int commands, int answers) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    unsetenv("LINES");
    unsetenv("COLUMNS");

    ConInitWith(TerminalStart().Backend);
    ScrInit();
    LayOutScreen();
    ConFlush();
    WriteFull(answers, "r", 1);
    static std::uint8_t before[ScreenBytes];
    for (;;) {
        char command = 0;
        if (!ReadFull(commands, &command, 1)) std::exit(0);
        std::int32_t changed = 0;
        switch (command) {
        case 'o':  // a question as the commands ask it
            OpenPromptWindow();
            ConWrite("Rename D:\\DOCS\\README.TXT to: ");
            ConSetCursorType(0x20, 0);
            break;
        case 'c':
            std::memcpy(before, VideoMemory, sizeof before);
            CloseActiveWindow();
            changed = ChangedCells(before);
            break;
        case 'w':  // after SIGWINCH: the whole screen is sent again
            break;
        default:
            std::exit(0);
        }
        ConFlush();
        WriteFull(answers, &changed, sizeof changed);
    }
}

// Reads the master until it has been quiet for a while; returns the bytes read.
std::size_t Drain(int master, int quietMs) {
    std::size_t total = 0;
    char buffer[4096];
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, quietMs) <= 0) return total;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return total;
        total += static_cast<std::size_t>(n);
    }
}

// Sends a command, reads the answer while draining the terminal output, and
// returns the terminal bytes of that step.
std::size_t Step(int master, int commands, int answers, char command, std::int32_t& changed) {
    WriteFull(commands, &command, 1);
    std::size_t bytes = 0;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {answers, POLLIN, 0}};
        if (poll(fds, 2, 5000) <= 0) {
            std::fprintf(stderr, "the child does not answer\n");
            std::exit(1);
        }
        if ((fds[0].revents & POLLIN) != 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) bytes += static_cast<std::size_t>(n);
        }
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            if (!ReadFull(answers, &changed, sizeof changed)) {
                std::fprintf(stderr, "the child ended early\n");
                std::exit(1);
            }
            break;
        }
    }
    return bytes + Drain(master, 50);
}

void OnPseudoTerminal() {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror("openpty");
        return;
    }
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
        std::perror("pipe");
        return;
    }
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        close(toChild[1]);
        close(fromChild[0]);
        Child(slave, toChild[0], fromChild[1]);
    }
    close(slave);
    close(toChild[0]);
    close(fromChild[1]);
    int commands = toChild[1], answers = fromChild[0];

    char ready = 0;
    for (;;) {  // the start-up screen, drained while waiting for the child
        pollfd fds[2] = {{master, POLLIN, 0}, {answers, POLLIN, 0}};
        if (poll(fds, 2, 5000) <= 0) break;
        if ((fds[0].revents & POLLIN) != 0) Drain(master, 0);
        if ((fds[1].revents & POLLIN) != 0 && read(answers, &ready, 1) == 1) break;
    }
    Drain(master, 50);

    std::size_t openBytes = 0, closeBytes = 0;
    long changedCells = 0;
    for (int round = 0; round < PtyRounds; ++round) {
        std::int32_t changed = 0;
        openBytes += Step(master, commands, answers, 'o', changed);
        closeBytes += Step(master, commands, answers, 'c', changed);
        changedCells += changed;
    }
    std::int32_t none = 0;
    kill(pid, SIGWINCH);  // as after a resize: the terminal is cleared and repainted whole
    std::size_t repaintBytes = Step(master, commands, answers, 'w', none);

    WriteFull(commands, "x", 1);
    Drain(master, 100);
    int status = 0;
    waitpid(pid, &status, 0);

    double perClose = static_cast<double>(closeBytes) / PtyRounds;
    double cells = static_cast<double>(changedCells) / PtyRounds;
    double limit = cells * 2;  // a changed cell is a character byte and an attribute byte
    std::printf("on a pseudo-terminal (real terminal backend), %d opens and closes:\n", PtyRounds);
    std::printf("  bytes sent by one close                %8.0f\n", perClose);
    std::printf("  cells changed by it                    %8.0f (%0.f bytes of cells: the limit)\n", cells, limit);
    std::printf("  ratio sent / changed cell bytes        %8.2f\n", limit > 0 ? perClose / limit : 0.0);
    std::printf("  bytes sent by one open, for comparison %8.0f\n", static_cast<double>(openBytes) / PtyRounds);
    std::printf("  bytes of a full repaint of the screen  %8zu\n", repaintBytes);
    std::printf("  ratio close / full repaint             %8.2f\n",
                repaintBytes > 0 ? perClose / static_cast<double>(repaintBytes) : 0.0);
    BenchRow("bytes one window close sends", BenchFigure(perClose, "B", 0),
             "changed cells " + BenchFigure(limit, "B", 0), limit > 0 ? perClose / limit : 0.0,
             "(full repaint " + std::to_string(repaintBytes) + " B)", BenchGoal::None);
}

}  // namespace

int main() {
    InProcess();
    OnPseudoTerminal();
    return 0;
}
