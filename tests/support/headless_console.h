#pragma once
// A console device without a terminal, for tests: keys come from a script,
// the cells are read back from VideoMemory directly. A wait for a key when the
// script is used up fails at once instead of hanging.

#include <deque>
#include <functional>
#include <string_view>

#include "common/types.h"
#include "platform/console/console_backend.h"

class HeadlessConsole : public ConsoleBackend {
public:
    HeadlessConsole();

    // Script: characters as typed (each byte one key), characters as pasted
    // (each byte one key marked pasted), a key (a character, with the scan code
    // a keyboard may give it), an extended key, a Ctrl-Break that
    // arrives when the script reaches it.
    HeadlessConsole& Type(std::string_view text);
    HeadlessConsole& Paste(std::string_view text);
    HeadlessConsole& Key(std::uint8_t ch, std::uint8_t scan = 0);
    HeadlessConsole& Extended(std::uint8_t scan);
    HeadlessConsole& Break();

    bool ScriptDone() const { return script_.empty(); }
    int Presents() const { return presents_; }
    // Whether the cells and the cursor last shown (by a forced present, as
    // before any wait) are the console's own now: all that was written shows.
    bool ShowsAllWritten() const;
    int Bells() const { return bells_; }

    // Called when the program waits for a key that the script does not hold.
    // By default it reports and aborts; a test may throw from it instead.
    std::function<void()> OnOutOfKeys;
    // Called around a child program, when set.
    std::function<void()> OnHandToChild;
    std::function<void()> OnTakeBackFromChild;

    bool KeyReady(bool mayBlock) override;
    PcKey TakeKey() override;
    void Present(bool force, const ConFrame& frame) override;
    void Bell() override;
    void HandToChild() override;
    void TakeBackFromChild() override;

private:
    struct Step {
        PcKey Key;
        bool IsBreak;
    };
    void TakeBreaks();

    std::deque<Step> script_;
    int presents_ = 0;
    std::uint8_t shown_[ScreenBytes]{};
    ConCursorState shownCursor_{};
    int bells_ = 0;
};
