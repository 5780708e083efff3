#pragma once
// What the console needs of the device that shows the cells and delivers keys:
// the terminal for the program, a scripted headless device for tests.

#include <cstdint>

// One key as the PC keyboard reports it: Ch is the character, or 0 for an
// extended key whose scan code is in Scan.
struct PcKey {
    std::uint8_t Ch;
    std::uint8_t Scan;
};

class ConsoleBackend {
public:
    virtual ~ConsoleBackend() = default;

    // True when a key is waiting. With mayBlock the caller is idle (nothing was
    // drawn since its previous poll, and it has just shown the screen with
    // Present(true)): the backend may block until input, a resize or a signal
    // arrives, and returns false when it woke without a key.
    virtual bool KeyReady(bool mayBlock) = 0;

    // Waits for the next key and removes it.
    virtual PcKey TakeKey() = 0;

    // Shows the cells and the cursor. Without force only when the screen was
    // last shown 20 ms ago or more, so long output stays cheap yet visible.
    virtual void Present(bool force) = 0;

    virtual void Bell() = 0;
};
