/*
 * Plays a scripted queue of keys and breaks to the console and records what it is shown. Type,
 * Key, Extended, Paste and Break append steps and announce the change; KeyReady and TakeKey
 * consume them from the front. Running out of steps calls OnOutOfKeys, which aborts unless a test
 * replaces it.
 */
#include "support/headless_console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/console.h"
#include "platform/memory/video.h"
#include "platform/process/break.h"

HeadlessConsole::HeadlessConsole()
    : OnOutOfKeys([] {
          std::fputs("headless console: the program waits for a key the script does not hold\n", stderr);
          std::abort();
      }) {}

HeadlessConsole& HeadlessConsole::Type(std::string_view text) {
    for (char c : text) Key(static_cast<std::uint8_t>(c));
    return *this;
}

HeadlessConsole& HeadlessConsole::Paste(std::string_view text) {
    // The third field set to true is what sets a pasted character apart from a typed one.
    for (char c : text) script_.push_back(Step{PcKey{static_cast<std::uint8_t>(c), 0, true}, false});
    NoteInputChange();
    return *this;
}

HeadlessConsole& HeadlessConsole::Key(std::uint8_t ch, std::uint8_t scan) {
    script_.push_back(Step{PcKey{ch, scan}, false});
    NoteInputChange();
    return *this;
}

HeadlessConsole& HeadlessConsole::Extended(std::uint8_t scan) {
    script_.push_back(Step{PcKey{0, scan}, false});
    NoteInputChange();
    return *this;
}

HeadlessConsole& HeadlessConsole::Break() {
    script_.push_back(Step{PcKey{0, 0}, true});
    NoteInputChange();
    return *this;
}

void HeadlessConsole::TakeBreaks() {
    // Only breaks at the front are taken, so one scripted after a key waits until that key is
    // gone.
    while (!script_.empty() && script_.front().IsBreak) {
        script_.pop_front();
        BreakRequested = 1;
    }
}

bool HeadlessConsole::KeyReady(bool mayBlock) {
    TakeBreaks();
    // A pending break hides the keys behind it until BreakRequested is cleared elsewhere.
    if (BreakRequested != 0) return false;
    if (script_.empty() && mayBlock) OnOutOfKeys();
    return !script_.empty();
}

PcKey HeadlessConsole::TakeKey() {
    TakeBreaks();
    if (script_.empty()) {
        OnOutOfKeys();
        // Reached only if the handler returns; Esc stands in for the absent key.
        return PcKey{27, 0};
    }
    PcKey key = script_.front().Key;
    script_.pop_front();
    return key;
}

void HeadlessConsole::Present(bool force, const ConFrame& frame) {
    // Unforced calls are neither counted nor copied, so shown_ holds the last forced frame.
    if (!force) return;
    ++presents_;
    std::memcpy(shown_, frame.Cells, ScreenBytes);
    shownCursor_ = frame.Cursor;
}

bool HeadlessConsole::ShowsAllWritten() const {
    // Compares that frame with video memory and the cursor as they are now, so anything written
    // since makes this false.
    ConCursorState now = ConCursor();
    return std::memcmp(shown_, VideoMemory, ScreenBytes) == 0 && now.X == shownCursor_.X && now.Y == shownCursor_.Y &&
           now.Visible == shownCursor_.Visible;
}

void HeadlessConsole::Bell() {
    ++bells_;
}

void HeadlessConsole::HandToChild() {
    if (OnHandToChild) OnHandToChild();
}

void HeadlessConsole::TakeBackFromChild() {
    if (OnTakeBackFromChild) OnTakeBackFromChild();
}
