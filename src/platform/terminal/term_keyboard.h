#pragma once
// Only the terminal's own files use this.
//
// The terminal's input: the bytes read from standard input (the descriptor
// is shared with the user's shell, so it stays blocking: poll first, then
// one read), decoded into events: keys wait in a queue in the order typed; a
// break and a Ctrl-Z are acted on as they are decoded, not queued; the
// terminal's answers to the start's questions are kept.

#include <cstdint>

#include "platform/console/console_backend.h"
#include "platform/terminal/term_keys.h"

class TermKeyboard {
public:
    void Start(bool utf8) { decoder_ = TermKeyDecoder(utf8); }
    void Reset() { decoder_.Reset(); }

    // Reads what standard input holds without waiting, while the queue has
    // room. Returns the bytes read, or -1 when the terminal is gone.
    int Read(long long nowMs);
    // Decodes bytes read at nowMs.
    void Feed(const std::uint8_t* bytes, int count, long long nowMs);
    // A lone Esc whose wait ran out at nowMs becomes a key.
    void Expire(long long nowMs);
    // Waits at most timeoutMs (-1: no limit) for input or a signal's
    // wake-up; true when input is waiting.
    static bool Poll(int timeoutMs);

    // The answers: whether the device attributes came since ForgetReplies, and
    // the cursor style reported last (-1: none).
    void ForgetReplies() {
        attributesCame_ = false;
        style_ = -1;
    }
    bool AttributesCame() const { return attributesCame_; }
    int ReportedStyle() const { return style_; }

    bool HasKey() const { return count_ > 0; }
    PcKey Take();
    bool Pending() const { return decoder_.Pending(); }
    int WaitLimitMs(long long nowMs) const { return decoder_.WaitLimitMs(nowMs); }

private:
    void TakeEvents(const TermEvents& events);

    TermKeyDecoder decoder_;
    static constexpr int QueueSize = 256;
    PcKey queue_[QueueSize]{};
    int head_ = 0;
    int count_ = 0;
    bool attributesCame_ = false;
    int style_ = -1;
};
