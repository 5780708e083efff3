#pragma once
// Only the terminal's own files use this.
//
// The console device on a real terminal, made of three parts:
//   term_keyboard.*     input: the key queue and its decoder
//   term_screen.*       the screen: what the terminal shows and the renderer
//   terminal.cpp        the lifecycle: taking the terminal, lending it to a
//                       child or while stopped as a job, and the end
//   term_style_ask.cpp  the question for the user's cursor style at start
// The console hands its frame (cells and cursor) over with every present; the
// terminal keeps the reference, so a resize or a repaint after a stop draws
// the console's frame as it is then.

#include <csignal>

#include "platform/console/console_backend.h"
#include "platform/terminal/term_keyboard.h"
#include "platform/terminal/term_screen.h"
#include "platform/terminal/terminal.h"

long long TermNowMs();

class Terminal final : public ConsoleBackend {
public:
    TerminalStarted Start();
    // The normal end's restore (TerminalRestore decides which).
    void Restore();
    bool Started() const { return started_; }

    bool KeyReady(bool mayBlock) override;
    PcKey TakeKey() override;
    void Present(bool force, const ConFrame& frame) override;
    void Bell() override;
    void HandToChild() override;
    void TakeBackFromChild() override;
    void HandToChildWithoutKeys() override;
    void ShowWhere(std::string_view title, std::string_view status) override;
    // The end that Esc asks for: the cursor stays where the console has it
    // (on the cleared screen) instead of going below the screen.
    void EndOrderly() { orderlyEnd_ = true; }

private:
    // Whether the terminal is ours to draw on and read from just now.
    bool Active() const;
    void SetRawModes() const;

    void Lend(bool toChild);
    void TakeBack(bool afterChild);
    void StopAsJob();
    void ResumeAfterContinue();
    void Redraw();

    void ActOnSignals();
    void PumpInput(bool force);
    void ReadInput();
    bool WaitForInput(bool block);

    // term_style_ask.cpp
    int ReadCursorStyle();

    bool started_ = false;
    bool suspended_ = false;
    bool keysDropped_ = false;  // lent to a child that reads no keys
    bool orderlyEnd_ = false;
    bool titleAllowed_ = false;  // the title is set only where it can be put back
    TermKeyboard keyboard_;
    TermScreen screen_;
    const ConFrame* frame_ = nullptr;  // the console's, once it has presented
    long long lastPumpMs_ = -TermPresentIntervalMs;

    // Cursor style capability strings, expanded at start, each followed by
    // bracketed paste on (set) or off (reset) where the terminal has it, the
    // reset by the title put back where it was saved.
    char styleSet_[32]{};
    char styleReset_[48]{};

    // The stop handler, put aside while the terminal is lent.
    struct sigaction ownStop_ {};
};
