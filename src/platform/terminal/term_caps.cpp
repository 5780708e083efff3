#include "platform/terminal/term_caps.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// tigetstr answers nullptr for a capability the terminal lacks and (char*)-1
// for a name that is no string capability.
bool IsCapString(const char* value) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the marker is only compared, never followed
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

char* expandTo = nullptr;
std::size_t expandLeft = 0;
std::size_t expandLen = 0;

int CollectByte(int ch) {
    if (expandLen < expandLeft) expandTo[expandLen++] = static_cast<char>(ch);
    return ch;
}

}  // namespace

const char* TermCapString(const char* name) {
    const char* value = tigetstr(name);
    return IsCapString(value) && value[0] != '\0' ? value : nullptr;
}

TermTypeFit TermCheckType() {
    const char* type = std::getenv("TERM");
    if (type == nullptr || type[0] == '\0') return TermTypeFit::Unknown;
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return TermTypeFit::Unknown;
    // Without it (dumb, a printing terminal) curses could only write line
    // after line: nothing the user could read as the screen.
    bool addressable = TermCapString("cup") != nullptr;
    del_curterm(cur_term);
    return addressable ? TermTypeFit::Usable : TermTypeFit::NoCursorAddressing;
}

std::size_t TermExpand(const char* cap, char* out, std::size_t size) {
    if (cap == nullptr || size == 0) return 0;
    expandTo = out;
    expandLeft = size;
    expandLen = 0;
    tputs(cap, 1, CollectByte);  // padding becomes the delay it asks for
    return expandLen;
}

void TermSend(const char* cap) {
    char bytes[256];
    std::size_t len = TermExpand(cap, bytes, sizeof bytes);
    const char* at = bytes;
    while (len > 0) {
        ssize_t n = write(STDOUT_FILENO, at, len);
        if (n <= 0) return;
        at += n;
        len -= static_cast<std::size_t>(n);
    }
}

namespace {

// The switches to the alternate screen and back, kept before curses loses them.
char enterAlternate[64] = "";
char leaveAlternate[64] = "";

void KeepCap(const char* name, char (&out)[64]) {
    out[0] = '\0';
    if (const char* value = TermCapString(name); value != nullptr && std::strlen(value) < sizeof out) {
        std::strcpy(out, value);
    }
}

}  // namespace

void TermKeepNormalScreen() {
    KeepCap("smcup", enterAlternate);
    KeepCap("rmcup", leaveAlternate);
    // curses reads the same strings that tigetstr hands out.
    for (const char* name : {"smcup", "rmcup"}) {
        char* value = tigetstr(name);
        if (IsCapString(value)) value[0] = '\0';
    }
    curs_set(0);  // sends what curses has queued, the switch included
    TermSend(leaveAlternate);
    // Leaving the alternate screen restores the saved cursor, on some
    // terminals its visibility too; curses believes it hidden and would never
    // hide it again.
    const char* hide = TermCapString("civis");
    if (hide != nullptr) TermSend(hide);
}

void TermBackToNormalScreen() {
    TermSend(enterAlternate);
    TermSend(leaveAlternate);
}
