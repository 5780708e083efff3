#include "platform/terminal/term_cursor_style.h"

#include <cstring>

namespace {

constexpr std::uint8_t Esc = 0x1B;

bool IsDigit(std::uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

}  // namespace

// Whether the held bytes are a whole reply, the start of one, or neither.
TermCursorStyleFilter::Match TermCursorStyleFilter::Classify() const {
    const std::uint8_t* b = held_;
    int n = heldLen_;
    if (n == 0 || b[0] != Esc) return Match::No;
    if (n == 1) return Match::Prefix;
    if (b[1] == '[') {  // ESC [ ? (digit | ;)* c
        if (n == 2) return Match::Prefix;
        if (b[2] != '?') return Match::No;
        for (int i = 3; i < n; ++i) {
            if (IsDigit(b[i]) || b[i] == ';') continue;
            return b[i] == 'c' && i == n - 1 ? Match::Attributes : Match::No;
        }
        return Match::Prefix;
    }
    if (b[1] != 'P') return Match::No;  // ESC P (0 | 1) $ r text ESC \ .
    if (n >= 3 && b[2] != '0' && b[2] != '1') return Match::No;
    if (n >= 4 && b[3] != '$') return Match::No;
    if (n >= 5 && b[4] != 'r') return Match::No;
    for (int i = 5; i < n; ++i) {
        if (b[i] == Esc) {
            if (i == n - 1) return Match::Prefix;
            return b[i + 1] == '\\' && i + 1 == n - 1 ? Match::StatusString : Match::No;
        }
        if (b[i] < 0x20 || b[i] > 0x7E) return Match::No;
    }
    return Match::Prefix;
}

// ESC P 1 $ r Ps SP q ESC \ : the style; any other status string says none.
void TermCursorStyleFilter::TakeStatusString() {
    const std::uint8_t* text = held_ + 5;
    int len = heldLen_ - 7;
    if (held_[2] != '1' || len < 2 || text[len - 2] != ' ' || text[len - 1] != 'q') return;
    int style = 0;
    for (int i = 0; i < len - 2; ++i) {
        if (!IsDigit(text[i]) || style > 6) return;
        style = style * 10 + (text[i] - '0');
    }
    if (style <= 6) style_ = style;
}

int TermCursorStyleFilter::Feed(std::uint8_t byte, std::uint8_t out[MaxOut]) {
    int count = 0;
    held_[heldLen_++] = byte;
    while (heldLen_ > 0) {
        Match match = heldLen_ < MaxHeld ? Classify() : Match::No;
        if (match == Match::Prefix) break;
        if (match == Match::Attributes || match == Match::StatusString) {
            if (match == Match::Attributes) {
                fenced_ = true;
            } else {
                TakeStatusString();
            }
            heldLen_ = 0;
            break;
        }
        // The first held byte starts no reply: it was typed. What follows it
        // may still start one.
        out[count++] = held_[0];
        --heldLen_;
        std::memmove(held_, held_ + 1, static_cast<std::size_t>(heldLen_));
    }
    return count;
}

int TermCursorStyleFilter::Finish(std::uint8_t out[MaxOut]) {
    int count = heldLen_;
    std::memcpy(out, held_, static_cast<std::size_t>(count));
    heldLen_ = 0;
    return count;
}
