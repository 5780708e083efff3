#include "platform/terminal/term_keys.h"

#include "platform/terminal/term_cp437.h"

namespace {

constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t CtrlC = 0x03;

// The codes a PC gives for one extended key, plain and with each shift key.
struct PcScans {
    std::uint8_t Plain, Shift, Ctrl, Alt;
};

constexpr PcScans Up{PcScanUp, PcScanUp, PcScanCtrlUp, PcScanAltUp},
                  Down{PcScanDown, PcScanDown, PcScanCtrlDown, PcScanAltDown},
                  Left{PcScanLeft, PcScanLeft, PcScanCtrlLeft, PcScanAltLeft},
                  Right{PcScanRight, PcScanRight, PcScanCtrlRight, PcScanAltRight},
                  Home{PcScanHome, PcScanHome, PcScanCtrlHome, PcScanAltHome},
                  End{PcScanEnd, PcScanEnd, PcScanCtrlEnd, PcScanAltEnd},
                  PgUp{PcScanPgUp, PcScanPgUp, PcScanCtrlPgUp, PcScanAltPgUp},
                  PgDn{PcScanPgDn, PcScanPgDn, PcScanCtrlPgDn, PcScanAltPgDn},
                  Ins{PcScanIns, PcScanIns, PcScanCtrlIns, PcScanAltIns},
                  Del{PcScanDel, PcScanDel, PcScanCtrlDel, PcScanAltDel}, None{0, 0, 0, 0};

// F1..F12 (n from 1): F1..F10 and F11, F12 each in runs of their own.
constexpr PcScans FunctionKey(int n) {
    auto at = [](std::uint8_t first, int k) { return static_cast<std::uint8_t>(first + k); };
    if (n <= 10) return PcScans{at(PcScanF1, n - 1), at(PcScanShiftF1, n - 1), at(PcScanCtrlF1, n - 1), at(PcScanAltF1, n - 1)};
    return PcScans{at(PcScanF11, n - 11), at(PcScanShiftF11, n - 11), at(PcScanCtrlF11, n - 11), at(PcScanAltF11, n - 11)};
}

// Modifier bits as terminals number them: the parameter is 1 + these.
constexpr int ModShift = 1, ModAlt = 2, ModCtrl = 4, ModMeta = 8;
constexpr int ModLocks = 64 | 128;  // Caps Lock and Num Lock, reported by some terminals

TermEvent Char(std::uint8_t ch) {
    return TermEvent{TermEventKind::Key, PcKey{ch, 0}};
}

// The key with its modifiers as a PC gives it: Alt before Ctrl before Shift,
// as the PC keyboard reads them (Meta counts as Alt). Hyper and Super, which a
// PC lacks, and keys the PC has no code for give nothing.
int Extended(const PcScans& key, int mods, TermEvent* out) {
    mods &= ~ModLocks;
    if ((mods & ~(ModShift | ModAlt | ModCtrl | ModMeta)) != 0) return 0;
    std::uint8_t scan = (mods & (ModAlt | ModMeta)) != 0 ? key.Alt
                        : (mods & ModCtrl) != 0          ? key.Ctrl
                        : (mods & ModShift) != 0         ? key.Shift
                                                         : key.Plain;
    if (scan == 0) return 0;
    out[0] = TermEvent{TermEventKind::Key, PcKey{0, scan}};
    return 1;
}

// The modifier bits of a parameter (1 or absent: none).
int ModsOf(int param) {
    return param > 1 ? param - 1 : 0;
}

// The final letter shared by the CSI and SS3 forms (ESC [ A, ESC O A, ESC [ 1 ; 5 A).
PcScans LetterKey(std::uint8_t final) {
    switch (final) {
    case 'A': return Up;
    case 'B': return Down;
    case 'C': return Right;
    case 'D': return Left;
    case 'H': return Home;
    case 'F': return End;
    case 'P': return FunctionKey(1);
    case 'Q': return FunctionKey(2);
    case 'R': return FunctionKey(3);
    case 'S': return FunctionKey(4);
    default: return None;
    }
}

// rxvt's arrows with Shift (ESC [ a) and with Ctrl (ESC O a).
PcScans RxvtArrow(std::uint8_t final) {
    switch (final) {
    case 'a': return Up;
    case 'b': return Down;
    case 'c': return Right;
    case 'd': return Left;
    default: return None;
    }
}

// ESC [ n ~: the editing keypad and the function keys by number.
PcScans TildeKey(int n) {
    switch (n) {
    case 1: case 7: return Home;
    case 2: return Ins;
    case 3: return Del;
    case 4: case 8: return End;
    case 5: return PgUp;
    case 6: return PgDn;
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(n - 11);
    case 23: case 24: return FunctionKey(n - 12);
    default: return None;
    }
}

}  // namespace

void TermKeyDecoder::Reset() {
    state_ = State::Ground;
    pasting_ = false;
}

TermEvents TermKeyDecoder::Feed(std::uint8_t byte, long long nowMs) {
    // After the wait has run out the byte starts afresh: the decoder is then
    // in its ground state, where one byte completes at most one event.
    TermEvents events;
    events.Count = ExpireInto(nowMs, events.Event);
    lastByteMs_ = nowMs;
    events.Count += Step(byte, events.Event + events.Count);
    return events;
}

TermEvents TermKeyDecoder::Expire(long long nowMs) {
    TermEvents events;
    events.Count = ExpireInto(nowMs, events.Event);
    return events;
}

void TermKeyDecoder::StartSequence(State state, bool alt) {
    state_ = state;
    params_[0] = params_[1] = 0;
    paramAt_ = 0;
    inSubParam_ = false;
    odd_ = false;
    alt_ = alt;
    query_ = false;
    oddBytes_ = 0;
}

bool TermKeyDecoder::TakeParameterByte(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') {
        int& p = params_[paramAt_ < 2 ? paramAt_ : 1];
        if (!inSubParam_ && paramAt_ < 2 && p < 1000) p = p * 10 + (byte - '0');
        return true;
    }
    if (byte == ';') {
        if (paramAt_ < 2) ++paramAt_;
        inSubParam_ = false;
        return true;
    }
    if (byte == ':') {  // a sub-parameter (an event type, say): not part of the key
        inSubParam_ = true;
        return true;
    }
    return false;
}

int TermKeyDecoder::Step(std::uint8_t byte, TermEvent* out) {
    if (pasting_) return Paste(byte, out);
    switch (state_) {
    case State::Ground:
        return Ground(byte, out);
    case State::Escape:
        if (byte == '[') {
            StartSequence(State::Csi, false);
            return 0;
        }
        if (byte == 'O') {
            StartSequence(State::Ss3, false);
            return 0;
        }
        if (byte == 'P') {  // a terminal's report
            state_ = State::Dcs;
            dcsLen_ = 0;
            return 0;
        }
        if (byte == Esc) {  // Esc, or Alt sent as ESC before a key's sequence
            state_ = State::AltEscape;
            return 0;
        }
        state_ = State::Ground;
        if (byte >= 0x20 && byte <= 0x7E) return 0;  // Alt with a plain key: nothing a PC key means
        if (byte >= 0x80) return Ground(byte, out);  // a character typed with Alt: keep the character
        // Alt with Enter, Tab or Backspace, as terminals send them: nothing
        // either, so Alt-Enter never reads as Esc and ends the program.
        if (byte == '\r' || byte == '\n' || byte == '\t' || byte == 0x08 || byte == 0x7F) return 0;
        // Esc, then another control byte typed with it in one read (Ctrl-C):
        // both count.
        out[0] = Char(Esc);
        return 1 + Ground(byte, out + 1);
    case State::AltEscape:
        // ESC ESC [ and ESC ESC O begin a key with Alt; anything else makes
        // the first ESC the Esc key and the second starts afresh.
        if (byte == '[') {
            StartSequence(State::Csi, true);
            return 0;
        }
        if (byte == 'O') {
            StartSequence(State::Ss3, true);
            return 0;
        }
        out[0] = Char(Esc);
        state_ = State::Escape;
        return 1 + Step(byte, out + 1);
    case State::Csi:
        if (byte == '[' && paramAt_ == 0 && params_[0] == 0 && !odd_) {
            state_ = State::CsiBracket;  // the Linux console's F1..F5: ESC [ [ A..E
            return 0;
        }
        if (TakeParameterByte(byte)) return 0;
        if (byte == '$' && params_[0] != 0 && !odd_) {  // rxvt ends Shift+key with '$'
            state_ = State::Ground;
            return FinishCsi(byte, out);
        }
        if ((byte >= 0x3C && byte <= 0x3F) || (byte >= 0x20 && byte <= 0x2F)) {
            if (byte == '?' && !odd_ && paramAt_ == 0 && params_[0] == 0) query_ = true;
            odd_ = true;
            ++oddBytes_;
            return 0;
        }
        if (byte == 'M' && paramAt_ == 0 && params_[0] == 0 && !odd_) {
            state_ = State::Mouse;
            mouseLeft_ = 3;
            mouseLead_ = false;
            return 0;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::Ground;
            if (query_ && oddBytes_ == 1 && byte == 'c') {
                // The device attributes; an Esc typed just before it stays Esc.
                int count = 0;
                if (alt_) out[count++] = Char(Esc);
                out[count++] = TermEvent{TermEventKind::DeviceAttributes, PcKey{0, 0}};
                return count;
            }
            return odd_ ? 0 : FinishCsi(byte, out);
        }
        state_ = State::Ground;  // not part of any sequence: the sequence is dropped
        return Ground(byte, out);
    case State::CsiBracket:
        state_ = State::Ground;
        if (byte >= 'A' && byte <= 'E') return Extended(FunctionKey(byte - 'A' + 1), alt_ ? ModAlt : 0, out);
        if (byte >= 0x40 && byte <= 0x7E) return 0;
        return Ground(byte, out);
    case State::Ss3:
        if (TakeParameterByte(byte)) return 0;
        state_ = State::Ground;
        if (byte >= 0x40 && byte <= 0x7E) return FinishSs3(byte, out);
        return Ground(byte, out);
    case State::Dcs:
        if (byte == Esc) {
            state_ = State::DcsEsc;
        } else if (dcsLen_ < DcsMax) {
            dcs_[dcsLen_++] = byte;
        } else {
            dcsLen_ = DcsMax + 1;  // too long for a reply: swallowed all the same
        }
        return 0;
    case State::DcsEsc:
        if (byte == '\\') {
            state_ = State::Ground;
            return FinishDcs(out);
        }
        state_ = State::Escape;  // the string broke off: the ESC starts something new
        return Step(byte, out);
    case State::Utf8:
        return Utf8(byte, out);
    case State::Mouse:
        return Mouse(byte, out);
    }
    return 0;
}

// A status string reply: 1 $ r, then the setting asked for, the cursor
// style's being Ps SP q; 0 $ r when the terminal does not know the question.
int TermKeyDecoder::FinishDcs(TermEvent* out) {
    const std::uint8_t* text = dcs_;
    int len = dcsLen_;
    if (len < 3 || len > DcsMax || (text[0] != '0' && text[0] != '1') || text[1] != '$' || text[2] != 'r') return 0;
    out[0] = TermEvent{TermEventKind::CursorStyle, PcKey{0, 0}, -1};
    text += 3;
    len -= 3;
    if (dcs_[0] != '1' || len < 2 || text[len - 2] != ' ' || text[len - 1] != 'q') return 1;
    int style = 0;
    for (int i = 0; i < len - 2; ++i) {
        if (text[i] < '0' || text[i] > '9' || style > 6) return 1;
        style = style * 10 + (text[i] - '0');
    }
    if (style <= 6) out[0].Style = style;
    return 1;
}

int TermKeyDecoder::WaitLimitMs(long long nowMs) const {
    if (!Pending()) return -1;
    int wait = pasting_ ? TermPasteWaitMs : TermEscWaitMs;
    long long left = lastByteMs_ + wait - nowMs;
    if (left <= 0) return 0;
    return left < wait ? static_cast<int>(left) : wait;
}

int TermKeyDecoder::ExpireInto(long long nowMs, TermEvent* out) {
    if (WaitLimitMs(nowMs) != 0) return 0;
    if (pasting_) {  // its end never came: what follows is typed again
        pasting_ = false;
        state_ = State::Ground;
        return 0;
    }
    // A lone ESC is Esc; ESC ESC with nothing after it is Esc twice.
    int escs = state_ == State::Escape ? 1 : state_ == State::AltEscape ? 2 : 0;
    state_ = State::Ground;
    for (int i = 0; i < escs; ++i) out[i] = Char(Esc);
    return escs;
}

int TermKeyDecoder::Ground(std::uint8_t byte, TermEvent* out) {
    if (byte == Esc) {
        state_ = State::Escape;
        return 0;
    }
    if (byte == CtrlC) {
        out[0] = TermEvent{TermEventKind::Break, PcKey{CtrlC, 0}};
        return 1;
    }
    if (byte == 0) return 0;
    if (byte == '\r' || byte == '\n') {
        out[0] = Char('\r');
        return 1;
    }
    if (byte == 0x7F || byte == 0x08) {
        out[0] = Char(0x08);
        return 1;
    }
    if (byte < 0x80) {
        out[0] = Char(byte);
        return 1;
    }
    if (!utf8_) return 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
        codePoint_ = byte & 0x1F;
        utf8Left_ = 1;
        utf8Min_ = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        codePoint_ = byte & 0x0F;
        utf8Left_ = 2;
        utf8Min_ = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        codePoint_ = byte & 0x07;
        utf8Left_ = 3;
        utf8Min_ = 0x10000;
    } else {
        return 0;  // a stray continuation byte or an invalid lead byte
    }
    state_ = State::Utf8;
    return 0;
}

int TermKeyDecoder::Utf8(std::uint8_t byte, TermEvent* out) {
    if ((byte & 0xC0) != 0x80) {  // the character broke off: drop it, take the byte afresh
        state_ = State::Ground;
        return Ground(byte, out);
    }
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--utf8Left_ > 0) return 0;
    state_ = State::Ground;
    bool valid = codePoint_ >= utf8Min_ && codePoint_ <= 0x10FFFF && !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
    int cp437 = valid ? Cp437FromUnicode(codePoint_) : -1;
    // The glyphs of 01h..1Fh and 7Fh would reach the program as control keys
    // (a typed left arrow as Esc, a note as Enter): a character never does.
    if (cp437 < 0x20 || cp437 == 0x7F) return 0;
    out[0] = Char(static_cast<std::uint8_t>(cp437));
    return 1;
}

int TermKeyDecoder::Mouse(std::uint8_t byte, TermEvent* out) {
    if (mouseLead_ && (byte & 0xC0) == 0x80) {  // the second byte of a coordinate
        mouseLead_ = false;
        if (mouseLeft_ == 0) state_ = State::Ground;
        return 0;
    }
    if (mouseLeft_ == 0) {  // the last coordinate was one byte after all: this one is new
        state_ = State::Ground;
        return Ground(byte, out);
    }
    --mouseLeft_;
    mouseLead_ = utf8_ && byte >= 0xC2 && byte <= 0xDF;
    if (mouseLeft_ == 0 && !mouseLead_) state_ = State::Ground;
    return 0;
}

// Inside a paste: the end sequence is looked for first; an ESC that does not
// begin it drops what it began, and the bytes after it count as text.
int TermKeyDecoder::Paste(std::uint8_t byte, TermEvent* out) {
    static constexpr char End[] = "\x1b[201~";
    if (byte == static_cast<std::uint8_t>(End[pasteEndAt_])) {
        state_ = State::Ground;  // a character cut off by it is dropped
        if (++pasteEndAt_ == static_cast<int>(sizeof End) - 1) pasting_ = false;
        return 0;
    }
    if (pasteEndAt_ > 0) {
        pasteEndAt_ = byte == 0x1B ? 1 : 0;
        if (pasteEndAt_ == 1) return 0;
    }
    if (pasteLineDone_) return 0;
    if (byte == '\r' || byte == '\n') {
        state_ = State::Ground;
        pasteLineDone_ = pasteGave_;  // line ends before any text are skipped
        return 0;
    }
    if (byte < 0x20 || byte == 0x7F) return 0;
    int n = state_ == State::Utf8 ? Utf8(byte, out) : Ground(byte, out);
    if (n > 0) pasteGave_ = true;
    for (int i = 0; i < n; ++i) out[i].Key.Pasted = true;
    return n;
}

int TermKeyDecoder::FinishCsi(std::uint8_t final, TermEvent* out) {
    int alt = alt_ ? ModAlt : 0;
    if (final == '~' && params_[0] == 200 && paramAt_ == 0 && !alt_) {
        pasting_ = true;
        pasteLineDone_ = false;
        pasteGave_ = false;
        pasteEndAt_ = 0;
        return 0;
    }
    switch (final) {
    case '~': return Extended(TildeKey(params_[0]), ModsOf(params_[1]) | alt, out);
    // rxvt gives the modifiers by the final byte.
    case '^': return Extended(TildeKey(params_[0]), ModCtrl | alt, out);
    case '$': return Extended(TildeKey(params_[0]), ModShift | alt, out);
    case '@': return Extended(TildeKey(params_[0]), ModCtrl | ModShift | alt, out);
    case 'a': case 'b': case 'c': case 'd': return Extended(RxvtArrow(final), ModShift | alt, out);
    default:
        // ESC [ 1 ; 5 A, and the older ESC [ 5 A.
        return Extended(LetterKey(final), ModsOf(params_[paramAt_ > 0 ? 1 : 0]) | alt, out);
    }
}

int TermKeyDecoder::FinishSs3(std::uint8_t final, TermEvent* out) {
    // ESC O 5 A and ESC O 1 ; 5 A: the modifier is the last parameter.
    int mods = ModsOf(params_[paramAt_ > 0 ? 1 : 0]) | (alt_ ? ModAlt : 0);
    if (final >= 'a' && final <= 'd') return Extended(RxvtArrow(final), ModCtrl | mods, out);  // rxvt's Ctrl
    // The numeric keypad in application mode gives characters; with Ctrl or
    // Alt it is no key a PC reads here.
    std::uint8_t ch = 0;
    constexpr char KeypadSigns[] = "*+,-./";  // 'j'..'o'
    if (final == 'M') {
        ch = '\r';
    } else if (final >= 'p' && final <= 'y') {
        ch = static_cast<std::uint8_t>('0' + final - 'p');
    } else if (final >= 'j' && final <= 'o') {
        ch = static_cast<std::uint8_t>(KeypadSigns[final - 'j']);
    } else if (final == 'X') {
        ch = '=';
    } else {
        return Extended(LetterKey(final), mods, out);
    }
    if ((mods & ~(ModShift | ModLocks)) != 0) return 0;
    out[0] = Char(ch);
    return 1;
}
