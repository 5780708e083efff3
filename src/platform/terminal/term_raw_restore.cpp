#include "platform/terminal/term_raw_restore.h"

#include <unistd.h>

#include <cstddef>
#include <initializer_list>

#include "platform/terminal/term_caps.h"

termios TermUserModes{};
volatile std::sig_atomic_t TermRestored = 0;

namespace {

// Two slots, so that a restore can be made anew (once the user's cursor style
// is known) while a signal may read the one in use.
char rawRestore[2][160]{};
std::size_t rawRestoreLen[2]{};
volatile std::sig_atomic_t rawSlot = -1;  // -1: nothing to restore yet

}  // namespace

void TermPrepareRawRestore(const char* cursorStyleReset) {
    int slot = rawSlot == 0 ? 1 : 0;
    std::size_t length = 0;
    for (const char* part : {TermCapString("sgr0"), TermCapString("op"), TermCapString("cnorm"), cursorStyleReset}) {
        length += TermExpand(part, rawRestore[slot] + length, sizeof rawRestore[slot] - length);
    }
    rawRestoreLen[slot] = length;
    rawSlot = slot;
}

void TermSendRawRestore() {
    int slot = rawSlot;
    if (slot < 0 || TermRestored != 0) return;
    TermRestored = 1;
    if (rawRestoreLen[slot] > 0 && write(STDOUT_FILENO, rawRestore[slot], rawRestoreLen[slot]) < 0) {
        // Nothing more can be done for a terminal that is gone.
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &TermUserModes);
}
