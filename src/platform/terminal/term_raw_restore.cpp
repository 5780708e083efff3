#include "platform/terminal/term_raw_restore.h"

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <initializer_list>

#include "platform/terminal/term_caps.h"

termios TermUserModes{};
volatile std::sig_atomic_t TermRestored = 0;

namespace {

// Two slots, so that a restore can be made anew (once the user's cursor style
// is known) while a signal may read the one in use. The slot number is
// published after its bytes (release) and read before them (acquire), so a
// handler never sees a slot whose bytes are still being written.
char rawRestore[2][160]{};
std::size_t rawRestoreLen[2]{};
std::atomic<int> rawSlot{-1};  // -1: nothing to restore yet
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot");

// The move that comes first, made anew as the console's cursor moves, the
// same way.
char rawCursor[2][32]{};
std::size_t rawCursorLen[2]{};
std::atomic<int> rawCursorSlot{-1};

void WriteAll(const char* bytes, std::size_t length) {
    if (length > 0 && write(STDOUT_FILENO, bytes, length) < 0) {
        // Nothing more can be done for a terminal that is gone.
    }
}

}  // namespace

void TermPrepareRawCursor(const char* move) {
    int slot = rawCursorSlot.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    rawCursorLen[slot] = TermStripPadding(move, rawCursor[slot], sizeof rawCursor[slot]);
    rawCursorSlot.store(slot, std::memory_order_release);
}

void TermPrepareRawRestore(const char* cursorStyleReset) {
    int slot = rawSlot.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    std::size_t length = 0;
    for (const char* part : {TermCapString("sgr0"), TermCapString("op"), TermCapString("cnorm"), cursorStyleReset}) {
        length += TermStripPadding(part, rawRestore[slot] + length, sizeof rawRestore[slot] - length);
    }
    rawRestoreLen[slot] = length;
    rawSlot.store(slot, std::memory_order_release);
}

void TermSendRawRestore() {
    int slot = rawSlot.load(std::memory_order_acquire);
    if (slot < 0 || TermRestored != 0) return;
    TermRestored = 1;
    int cursorSlot = rawCursorSlot.load(std::memory_order_acquire);
    if (cursorSlot >= 0) WriteAll(rawCursor[cursorSlot], rawCursorLen[cursorSlot]);
    WriteAll(rawRestore[slot], rawRestoreLen[slot]);
    tcsetattr(STDIN_FILENO, TCSANOW, &TermUserModes);
}
