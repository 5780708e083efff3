#pragma once
// What the console needs of the device that shows the cells and delivers keys:
// the terminal for the program, a scripted headless device for tests.

#include <cstdint>
#include <string_view>

// One key as the PC keyboard reports it: Ch is the character, or 0 for an
// extended key whose scan code is in Scan. Pasted marks a character that came
// in text the user pasted, not typed: the console types it into a line being
// read and drops it everywhere else, so pasted text never acts as a key.
struct PcKey {
    std::uint8_t Ch;
    std::uint8_t Scan;
    bool Pasted = false;
};

// The scan codes of the PC's extended keys (a PcKey with Ch 0) that dosfm
// names: the editing and cursor keys plain (Shift gives the same codes), with
// Ctrl and with Alt, and F1 (F2..F10 follow it, Shift, Ctrl and Alt with F1
// start their own runs of ten).
constexpr std::uint8_t PcScanF1 = 0x3B, PcScanHome = 0x47, PcScanUp = 0x48, PcScanPgUp = 0x49, PcScanLeft = 0x4B,
                       PcScanRight = 0x4D, PcScanEnd = 0x4F, PcScanDown = 0x50, PcScanPgDn = 0x51, PcScanIns = 0x52,
                       PcScanDel = 0x53;
constexpr std::uint8_t PcScanShiftF1 = 0x54, PcScanCtrlF1 = 0x5E, PcScanAltF1 = 0x68, PcScanF11 = 0x85,
                       PcScanShiftF11 = 0x87, PcScanCtrlF11 = 0x89, PcScanAltF11 = 0x8B;
constexpr std::uint8_t PcScanCtrlLeft = 0x73, PcScanCtrlRight = 0x74, PcScanCtrlEnd = 0x75, PcScanCtrlPgDn = 0x76,
                       PcScanCtrlHome = 0x77, PcScanCtrlPgUp = 0x84, PcScanCtrlUp = 0x8D, PcScanCtrlDown = 0x91,
                       PcScanCtrlIns = 0x92, PcScanCtrlDel = 0x93;
constexpr std::uint8_t PcScanAltHome = 0x97, PcScanAltUp = 0x98, PcScanAltPgUp = 0x99, PcScanAltLeft = 0x9B,
                       PcScanAltRight = 0x9D, PcScanAltEnd = 0x9F, PcScanAltDown = 0xA0, PcScanAltPgDn = 0xA1,
                       PcScanAltIns = 0xA2, PcScanAltDel = 0xA3;

// The console's cursor as the device shows it: the absolute 1-based cell,
// whether it is visible, and its scan lines.
struct ConCursorState {
    int X;
    int Y;
    bool Visible;
    std::uint8_t StartLine;
    std::uint8_t EndLine;
};

// What the console hands the device to show: the PC cells (character and
// attribute of each, row by row) and the cursor. The console owns it and keeps
// it current; the device may keep the reference for as long as the console
// lives, to show the frame anew between presents (after a resize, say).
struct ConFrame {
    const std::uint8_t* Cells;  // ScreenBytes of them
    ConCursorState Cursor;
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

    // Shows the frame. Without force only when the screen was last shown
    // 20 ms ago or more, so long output stays cheap yet visible.
    virtual void Present(bool force, const ConFrame& frame) = 0;

    virtual void Bell() = 0;

    // Around a child program: hand the device over in the user's normal mode
    // (the screen as left stays visible), then take it back and show
    // everything anew, since the child may have written anything anywhere.
    virtual void HandToChild() = 0;
    virtual void TakeBackFromChild() = 0;
    // The same for a child that reads no keys (its input is elsewhere): what
    // is typed meanwhile is neither shown nor kept for later, and Ctrl-C
    // still interrupts. TakeBackFromChild ends it as well.
    virtual void HandToChildWithoutKeys() { HandToChild(); }

    // Where the user is, shown outside the PC screen where the device has
    // room for it: a title for the window and a status line. Both are
    // printable ASCII. A device without such room shows nothing.
    virtual void ShowWhere(std::string_view title, std::string_view status) {
        static_cast<void>(title);
        static_cast<void>(status);
    }

    // Moves whenever the device may have a key that it lacked at its last
    // answer: input taken in, or a lone Esc whose wait may have run out. After
    // a no to a look without waiting, the console asks again only once this
    // has moved, so the look after each character of a typed file costs no
    // call.
    std::uint32_t InputChanges() const { return inputChanges_; }

protected:
    void NoteInputChange() { ++inputChanges_; }

private:
    std::uint32_t inputChanges_ = 0;
};
