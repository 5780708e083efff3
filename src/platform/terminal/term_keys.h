#pragma once
// Only the terminal's own files use this.
//
// Turns the bytes a terminal sends into PC keys: characters as themselves,
// the cursor and function keys' escape sequences (CSI and SS3 forms, in the
// xterm and rxvt dialects) as extended keys with the scan codes a PC gives
// for them, typed UTF-8 as code page 437 bytes (not those below 20h nor 7Fh: a
// typed character never stands for a control key). Ctrl-C (03h) is reported
// as a break, not as a key.
//
// Modifiers give the PC's own codes (Ctrl-Left 73h, Alt-Del A3h, Shift-F1
// 54h); Shift with a cursor or editing key gives its plain code, as on a PC. A
// key with a modifier that a PC has no code for is dropped, never taken as
// the plain key. ESC before a complete sequence is Alt with that key
// (ESC ESC [ D is Alt-Left), as terminals send Alt.
//
// An ESC byte may start a sequence, so it stays pending until the next byte;
// if none comes within TermEscWaitMs it is the Esc key. The decoder is told
// when each byte was read and when the key wait found no more, and so decides
// itself how long that wait may last (WaitLimitMs) and when it has run out
// (Expire).
//
// A sequence that is not known is swallowed whole, and so is ESC followed by a
// printable character (20h..7Eh: an Alt combination). ESC followed by a
// control byte is Esc, then that byte as usual. NUL is dropped: its value would
// read as the first half of an extended key. A device control string (ESC P
// up to ESC \) is a terminal's report, never keys: it is swallowed too, up to
// its end or until no byte came for TermEscWaitMs. So is a mouse report in the
// oldest form, ESC [ M and three coordinate bytes (each a UTF-8 character in
// the terminal's UTF-8 mouse mode): a program run from here may leave mouse
// reporting on, and its coordinates must never read as digit keys.
//
// Pasted text (between ESC [ 200 ~ and ESC [ 201 ~, as a terminal in
// bracketed paste mode sends it) is text, never keys: its printable
// characters come out, its control bytes (Esc, Backspace, Tab, Ctrl-C) do
// not, and only its first line does. A paste therefore never ends an answer,
// so pasting several lines cannot answer one question after another. Its
// characters come marked as pasted, for the console to drop where no line is
// read. A paste whose end does not come within TermPasteWaitMs of its last
// byte ends there.

#include <cstdint>

#include "platform/console/console_backend.h"

constexpr int TermEscWaitMs = 25;
constexpr int TermPasteWaitMs = 500;

enum class TermEventKind : std::uint8_t { Key, Break, CursorStyle, DeviceAttributes };

struct TermEvent {
    TermEventKind Kind = TermEventKind::Key;
    PcKey Key{};     // a key's
    int Style = -1;  // a cursor-style event's: 0..6, or -1 when the reply gave none
};

// At most this many events come out of one byte (ESC ESC, then Ctrl-C).
constexpr int TermEventsPerByte = 3;

// The events one byte (or the end of a wait) completed, in order.
struct TermEvents {
    int Count = 0;
    TermEvent Event[TermEventsPerByte];
};

class TermKeyDecoder {
public:
    // Without UTF-8 (the locale's character set is another one), bytes from
    // 80h up are dropped.
    constexpr explicit TermKeyDecoder(bool utf8 = true) : utf8_(utf8) {}

    // The events the byte completed. nowMs: when the byte was read, on a
    // monotonic clock in milliseconds. A byte read after the wait for what is
    // pending has run out ends that first (a lone ESC is Esc), as Expire would
    // have.
    TermEvents Feed(std::uint8_t byte, long long nowMs);

    // True while the bytes fed so far may be the start of a longer sequence,
    // and within a paste.
    bool Pending() const { return state_ != State::Ground || pasting_; }

    // How long the key wait may wait for more bytes at nowMs before it calls
    // Expire: -1 when nothing is pending (no limit), else what is left of
    // TermEscWaitMs (TermPasteWaitMs in a paste) since the last byte, 0 once
    // that has run out.
    int WaitLimitMs(long long nowMs) const;

    // The key wait found no more bytes at nowMs. Once the wait has run out a
    // lone ESC becomes Esc and anything else unfinished is dropped; before
    // that nothing changes.
    TermEvents Expire(long long nowMs);

    void Reset();

private:
    enum class State { Ground, Escape, AltEscape, Csi, CsiBracket, Ss3, Dcs, DcsEsc, Utf8, Mouse };

    void StartSequence(State state, bool alt);
    int ExpireInto(long long nowMs, TermEvent* out);
    int FinishDcs(TermEvent* out);
    // Digits, ';' and ':' of a sequence's parameters; false for any other byte.
    bool TakeParameterByte(std::uint8_t byte);
    int Step(std::uint8_t byte, TermEvent* out);
    int Ground(std::uint8_t byte, TermEvent* out);
    int FinishCsi(std::uint8_t final, TermEvent* out);
    int FinishSs3(std::uint8_t final, TermEvent* out);
    int Utf8(std::uint8_t byte, TermEvent* out);
    int Mouse(std::uint8_t byte, TermEvent* out);
    int Paste(std::uint8_t byte, TermEvent* out);

    bool utf8_;
    State state_ = State::Ground;
    long long lastByteMs_ = 0;
    // CSI and SS3: the first two numeric parameters (0 when absent), the
    // index of the one being read, whether a sub-parameter is being skipped,
    // whether the sequence has a private leader or intermediate bytes (never
    // a key here), and whether an ESC before it gave Alt.
    int params_[2] = {0, 0};
    int paramAt_ = 0;
    bool inSubParam_ = false;
    bool odd_ = false;
    bool alt_ = false;
    // The sequence began with '?' and has no other odd byte: a reply.
    bool query_ = false;
    int oddBytes_ = 0;
    // A device control string's text so far (longer ones are no reply).
    static constexpr int DcsMax = 40;
    std::uint8_t dcs_[DcsMax] = {};
    int dcsLen_ = 0;
    // UTF-8: the character so far, continuation bytes still due, and the
    // smallest value a sequence of this length may encode.
    char32_t codePoint_ = 0;
    int utf8Left_ = 0;
    char32_t utf8Min_ = 0;
    // Mouse report: coordinates still due, and whether the last one began a
    // two-byte UTF-8 character.
    int mouseLeft_ = 0;
    bool mouseLead_ = false;
    // Paste: whether one is under way, whether its first line with text has
    // ended (the rest is dropped), whether it gave a character yet, and how
    // many bytes of its end sequence have come.
    bool pasting_ = false;
    bool pasteLineDone_ = false;
    bool pasteGave_ = false;
    int pasteEndAt_ = 0;
};
