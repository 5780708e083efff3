#include "platform/terminal/term_keys.h"

#include "platform/terminal/term_cp437.h"

namespace {

constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t CtrlC = 0x03;

// PC scan codes of the extended keys.
constexpr std::uint8_t ScanHome = 0x47, ScanUp = 0x48, ScanPgUp = 0x49, ScanLeft = 0x4B, ScanRight = 0x4D,
                       ScanEnd = 0x4F, ScanDown = 0x50, ScanPgDn = 0x51, ScanIns = 0x52, ScanDel = 0x53,
                       ScanF1 = 0x3B, ScanF11 = 0x85, ScanF12 = 0x86;

TermInput Char(std::uint8_t ch) {
    return TermInput{false, PcKey{ch, 0}};
}

TermInput Extended(std::uint8_t scan) {
    return TermInput{false, PcKey{0, scan}};
}

// The final letter shared by the CSI and SS3 forms (ESC [ A, ESC O A, ESC [ 1 ; 5 A).
int LetterKey(std::uint8_t final, TermInput* out) {
    std::uint8_t scan = 0;
    switch (final) {
    case 'A': scan = ScanUp; break;
    case 'B': scan = ScanDown; break;
    case 'C': scan = ScanRight; break;
    case 'D': scan = ScanLeft; break;
    case 'H': scan = ScanHome; break;
    case 'F': scan = ScanEnd; break;
    case 'P': scan = ScanF1; break;
    case 'Q': scan = ScanF1 + 1; break;
    case 'R': scan = ScanF1 + 2; break;
    case 'S': scan = ScanF1 + 3; break;
    default: return 0;
    }
    out[0] = Extended(scan);
    return 1;
}

// ESC [ n ~: the editing keypad and the function keys by number.
std::uint8_t TildeKeyScan(int n) {
    switch (n) {
    case 1: case 7: return ScanHome;
    case 2: return ScanIns;
    case 3: return ScanDel;
    case 4: case 8: return ScanEnd;
    case 5: return ScanPgUp;
    case 6: return ScanPgDn;
    case 11: case 12: case 13: case 14: case 15: return static_cast<std::uint8_t>(ScanF1 + n - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<std::uint8_t>(ScanF1 + 5 + n - 17);
    case 23: return ScanF11;
    case 24: return ScanF12;
    default: return 0;
    }
}

}  // namespace

void TermKeyDecoder::Reset() {
    state_ = State::Ground;
}

int TermKeyDecoder::Feed(std::uint8_t byte, long long nowMs, TermInput out[TermInputsPerByte]) {
    // After the wait has run out the byte starts afresh: the decoder is then
    // in its ground state, where one byte completes at most one input.
    int expired = Expire(nowMs, out);
    lastByteMs_ = nowMs;
    return expired + Step(byte, out + expired);
}

int TermKeyDecoder::Step(std::uint8_t byte, TermInput* out) {
    switch (state_) {
    case State::Ground:
        return Ground(byte, out);
    case State::Escape:
        if (byte == '[') {
            state_ = State::Csi;
            param_ = 0;
            inFirstParam_ = true;
            odd_ = false;
            return 0;
        }
        if (byte == 'O') {
            state_ = State::Ss3;
            return 0;
        }
        if (byte == 'P') {  // a terminal's status report, come too late to be taken at start
            state_ = State::Dcs;
            return 0;
        }
        if (byte == Esc) {  // the first ESC was a key of its own
            out[0] = Char(Esc);
            return 1;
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
    case State::Csi:
        if (byte >= '0' && byte <= '9') {
            if (inFirstParam_ && param_ < 1000) param_ = param_ * 10 + (byte - '0');
            return 0;
        }
        if (byte == ';' || byte == ':') {
            inFirstParam_ = false;
            return 0;
        }
        if (byte == '[' && param_ == 0 && inFirstParam_ && !odd_) {
            state_ = State::CsiBracket;  // the Linux console's F1..F5: ESC [ [ A..E
            return 0;
        }
        if (byte == '$' && param_ != 0 && !odd_) {  // rxvt ends Shift+key with '$'
            state_ = State::Ground;
            return FinishCsi(byte, out);
        }
        if ((byte >= 0x3C && byte <= 0x3F) || (byte >= 0x20 && byte <= 0x2F)) {
            odd_ = true;
            return 0;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::Ground;
            return odd_ ? 0 : FinishCsi(byte, out);
        }
        state_ = State::Ground;  // not part of any sequence: the sequence is dropped
        return Ground(byte, out);
    case State::CsiBracket:
        state_ = State::Ground;
        if (byte >= 'A' && byte <= 'E') {
            out[0] = Extended(static_cast<std::uint8_t>(ScanF1 + byte - 'A'));
            return 1;
        }
        if (byte >= 0x40 && byte <= 0x7E) return 0;
        return Ground(byte, out);
    case State::Ss3:
        if ((byte >= '0' && byte <= '9') || byte == ';') return 0;  // modifiers
        state_ = State::Ground;
        if (byte >= 0x40 && byte <= 0x7E) return FinishSs3(byte, out);
        return Ground(byte, out);
    case State::Dcs:
        if (byte == Esc) state_ = State::DcsEsc;
        return 0;
    case State::DcsEsc:
        if (byte == '\\') {
            state_ = State::Ground;
            return 0;
        }
        state_ = State::Escape;  // the string broke off: the ESC starts something new
        return Step(byte, out);
    case State::Utf8:
        return Utf8(byte, out);
    }
    return 0;
}

int TermKeyDecoder::WaitLimitMs(long long nowMs) const {
    if (!Pending()) return -1;
    long long left = lastByteMs_ + TermEscWaitMs - nowMs;
    if (left <= 0) return 0;
    return left < TermEscWaitMs ? static_cast<int>(left) : TermEscWaitMs;
}

int TermKeyDecoder::Expire(long long nowMs, TermInput out[TermInputsPerByte]) {
    if (WaitLimitMs(nowMs) != 0) return 0;
    bool loneEsc = state_ == State::Escape;
    state_ = State::Ground;
    if (!loneEsc) return 0;
    out[0] = Char(Esc);
    return 1;
}

int TermKeyDecoder::Ground(std::uint8_t byte, TermInput* out) {
    if (byte == Esc) {
        state_ = State::Escape;
        return 0;
    }
    if (byte == CtrlC) {
        out[0] = TermInput{true, PcKey{CtrlC, 0}};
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

int TermKeyDecoder::Utf8(std::uint8_t byte, TermInput* out) {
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

int TermKeyDecoder::FinishCsi(std::uint8_t final, TermInput* out) {
    if (final == '~' || final == '^' || final == '$') {  // '^' and '$': the same keys with Ctrl or Shift
        std::uint8_t scan = TildeKeyScan(param_);
        if (scan == 0) return 0;
        out[0] = Extended(scan);
        return 1;
    }
    return LetterKey(final, out);
}

int TermKeyDecoder::FinishSs3(std::uint8_t final, TermInput* out) {
    // The numeric keypad in application mode.
    if (final == 'M') {
        out[0] = Char('\r');
        return 1;
    }
    if (final >= 'p' && final <= 'y') {
        out[0] = Char(static_cast<std::uint8_t>('0' + final - 'p'));
        return 1;
    }
    constexpr char KeypadSigns[] = "*+,-./";  // 'j'..'o'
    if (final >= 'j' && final <= 'o') {
        out[0] = Char(static_cast<std::uint8_t>(KeypadSigns[final - 'j']));
        return 1;
    }
    if (final == 'X') {
        out[0] = Char('=');
        return 1;
    }
    return LetterKey(final, out);
}
