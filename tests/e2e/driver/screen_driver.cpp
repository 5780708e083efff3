// Draws random screens through the real terminal, for the end-to-end test of
// its updates.
//
//   dosfm_screen_driver SEED
//
// Each round changes a few runs of cells straight in the video memory (any
// byte in any attribute, the first and last columns and rows included; now
// and then the whole screen), moves the cursor or hides it, shows the screen
// and waits for a key. The cell under the cursor shows @, which no other cell
// shows. Esc ends.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "common/types.h"
#include "platform/console/console.h"
#include "platform/memory/video.h"
#include "platform/process/terminate.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr std::uint8_t KeyEsc = 27;
// The cursor's cell shows this, and no other cell does, so the test can tell
// where the cursor belongs.
constexpr std::uint8_t CursorMark = '@';

// The next screen, made before the cursor is set (which the console shows at
// once), so that the cells and the cursor reach the terminal in one update.
std::uint8_t next[ScreenBytes];

void Put(int index, std::uint8_t ch, std::uint8_t attr) {
    next[index * 2] = ch;
    next[index * 2 + 1] = attr;
}

void ChangeCells(std::mt19937& random) {
    std::memcpy(next, VideoMemory, ScreenBytes);
    if (random() % 10 == 0) {
        auto attr = static_cast<std::uint8_t>(random());
        for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) Put(i, ' ', attr);
    }
    // Runs often share a row with the one before, and start in the first or
    // last columns, so that every kind of step between them is taken.
    int runs = 1 + static_cast<int>(random() % 10);
    int row = static_cast<int>(random() % ScreenHeight);
    int lastRow = 0;  // the lowest row changed, where the update ends
    static const int edges[] = {0, 1, 2, ScreenWidth - 2, ScreenWidth - 1};
    for (int run = 0; run < runs; ++run) {
        if (random() % 2 == 0) row = static_cast<int>(random() % ScreenHeight);
        int col = random() % 3 == 0 ? edges[random() % 5] : static_cast<int>(random() % ScreenWidth);
        int start = row * ScreenWidth + col;
        int length = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 100 : 12));
        int end = std::min(start + length, ScreenWidth * ScreenHeight) - 1;
        lastRow = std::max(lastRow, end / ScreenWidth);
        bool oneAttr = random() % 2 == 0;
        bool text = random() % 2 == 0;  // letters and blanks, else any byte
        auto attr = static_cast<std::uint8_t>(random());
        for (int i = start; i < start + length && i < ScreenWidth * ScreenHeight; ++i) {
            auto ch = static_cast<std::uint8_t>(text ? " abcdefXYZ"[random() % 10] : random());
            if (ch == CursorMark) ch = '?';
            Put(i, ch, oneAttr ? attr : static_cast<std::uint8_t>(random()));
        }
    }
    if (random() % 3 == 0) {
        ConSetCursorType(0x20, 0);  // hidden
    } else {
        ConSetCursorType(6, 7);
    }
    // The cursor often goes back along the row where the update ended.
    int x = random() % 3 == 0 ? edges[random() % 5] : static_cast<int>(random() % ScreenWidth);
    int y = random() % 2 == 0 ? lastRow : static_cast<int>(random() % ScreenHeight);
    ConGotoXY(x + 1, y + 1);
    for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) {
        if (next[i * 2] == CursorMark) next[i * 2] = ' ';
    }
    next[(y * ScreenWidth + x) * 2] = CursorMark;
    std::memcpy(VideoMemory, next, ScreenBytes);
}

}  // namespace

int main(int argc, char** argv) {
    std::mt19937 random(argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1u);
    ConInitWith(TerminalStart().Backend);
    do {
        ChangeCells(random);
        ConFlush();
    } while (ConReadKey() != KeyEsc);
    SysTerminate(0);
}
