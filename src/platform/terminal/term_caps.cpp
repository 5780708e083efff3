/*
 * Looks up the terminal's description through terminfo, turns the answers into one form for absent
 * capabilities, and writes sequences directly to standard output. TermCheckType or TermUseType
 * must succeed first, because every lookup reads the description they leave in the library's
 * cur_term. TermReadCaps then copies strings, flags and glyph bytes into a TermCaps of its own.
 * Sending passes through TermStripPadding and ends in TermSendBytes, bypassing stdio and curses
 * buffers, so output held there has to be flushed beforehand.
 */
#include "platform/terminal/term_caps.h"

#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/terminal/term_cp437.h"

namespace {

// tigetstr answers nullptr for a capability the terminal lacks and (char*)-1
// for a name that is no string capability.
bool IsCapString(const char* value) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the marker is only compared, never followed
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

// A string that doesn't fit with its terminator is left empty, like an absent one: a sequence cut
// short would garble the screen.
void Keep(TermCaps::Cap& out, const char* name) {
    const char* value = TermCapString(name);
    out[0] = '\0';
    if (value != nullptr && std::strlen(value) < sizeof out) std::strcpy(out, value);
}

// The UTF-8 bytes of a character; returns their count.
std::uint8_t Utf8(char32_t ch, char out[4]) {
    if (ch < 0x80) {
        out[0] = static_cast<char>(ch);
        return 1;
    }
    if (ch < 0x800) {
        out[0] = static_cast<char>(0xC0 | (ch >> 6));
        out[1] = static_cast<char>(0x80 | (ch & 0x3F));
        return 2;
    }
    // Three bytes carry 4, 6 and 6 bits: U+2588 becomes E2 96 88. No terminator is added, so
    // callers need the returned count.
    out[0] = static_cast<char>(0xE0 | (ch >> 12));
    out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (ch & 0x3F));
    return 3;  // code page 437's glyphs all lie below U+10000
}

// The switches to the alternate screen and back.
char enterAlternate[64] = "";
char leaveAlternate[64] = "";

void KeepSwitch(const char* name, char (&out)[64]) {
    out[0] = '\0';
    if (const char* value = TermCapString(name); value != nullptr && std::strlen(value) < sizeof out) {
        std::strcpy(out, value);
    }
}

}  // namespace

TermTypeFit TermCheckType() {
    const char* type = std::getenv("TERM");
    if (type == nullptr || type[0] == '\0') return TermTypeFit::Unknown;
    int error = 0;
    // The null name makes setupterm read TERM itself. Passing &error matters: without it,
    // setupterm prints a message and exits the program on failure.
    if (setupterm(nullptr, STDOUT_FILENO, &error) != 0) return TermTypeFit::Unknown;  // setupterm gives 0 for OK
    // Without it (dumb, a printing terminal) the screen could only be written
    // line after line: nothing the user could read as the screen.
    if (TermCapString("cup") == nullptr) {
        // Setup succeeded, so the description is allocated and has to be released on this rejected
        // path.
        del_curterm(cur_term);
        return TermTypeFit::NoCursorAddressing;
    }
    // Kept as copies, so the way back to the normal screen needs no lookup later.
    KeepSwitch("smcup", enterAlternate);
    KeepSwitch("rmcup", leaveAlternate);
    return TermTypeFit::Usable;
}

bool TermUseType(const char* type, int fd) {
    int error = 0;
    if (cur_term != nullptr) del_curterm(cur_term);
    return setupterm(type, fd, &error) == 0;
}

const char* TermCapString(const char* name) {
    const char* value = tigetstr(name);
    // An empty capability counts as absent, so callers need only test for nullptr.
    return IsCapString(value) && value[0] != '\0' ? value : nullptr;
}

int TermCapNumber(const char* name) {
    int value = tigetnum(name);
    // Folds tigetnum's -2 (not a numeric capability) into -1 (absent).
    return value >= 0 ? value : -1;
}

bool TermCapFlag(const char* name) {
    // tigetflag answers -1 for a name that is no boolean, which a plain truth test would take as
    // set.
    return tigetflag(name) > 0;
}

TermCaps TermReadCaps(bool utf8, const char* noColor) {
    TermCaps caps;
    Keep(caps.Cup, "cup");
    Keep(caps.Hpa, "hpa");
    Keep(caps.Vpa, "vpa");
    Keep(caps.Cuf, "cuf");
    Keep(caps.Cub, "cub");
    Keep(caps.Cud, "cud");
    Keep(caps.Cuu, "cuu");
    Keep(caps.Cuf1, "cuf1");
    Keep(caps.Cub1, "cub1");
    Keep(caps.Cud1, "cud1");
    Keep(caps.Cuu1, "cuu1");
    Keep(caps.Cr, "cr");
    Keep(caps.El, "el");
    Keep(caps.Ech, "ech");
    Keep(caps.Ich, "ich");
    Keep(caps.Rep, "rep");
    Keep(caps.Rmam, "rmam");
    Keep(caps.Smam, "smam");
    Keep(caps.Csr, "csr");
    Keep(caps.Ind, "ind");
    Keep(caps.Ri, "ri");
    Keep(caps.Dl1, "dl1");
    Keep(caps.Il1, "il1");
    Keep(caps.Dl, "dl");
    Keep(caps.Il, "il");
    Keep(caps.Clear, "clear");
    Keep(caps.Sgr0, "sgr0");
    Keep(caps.Bold, "bold");
    Keep(caps.Rev, "rev");
    Keep(caps.Smul, "smul");
    Keep(caps.Setaf, "setaf");
    Keep(caps.Setab, "setab");
    Keep(caps.Op, "op");
    Keep(caps.Civis, "civis");
    Keep(caps.Cnorm, "cnorm");
    // With am the cursor wraps after the last column; xenl delays that wrap, so writing the bottom
    // right cell doesn't scroll.
    caps.LastCellScrolls = TermCapFlag("am") && !TermCapFlag("xenl");
    caps.BackColourErase = TermCapFlag("bce");
    // A colour count is useless without setaf to select one; 0 leads to Mono, as does the -1 of a
    // missing count.
    int colours = TermCapString("setaf") != nullptr ? TermCapNumber("colors") : 0;
    caps.Colours = TermChooseColourMode(colours, noColor);
    for (int byte = 0; byte < 256; ++byte) {
        auto ch = static_cast<std::uint8_t>(byte);
        if (!utf8) {
            caps.Glyph[byte][0] = Cp437AsciiStandIn(ch);
            caps.GlyphLength[byte] = 1;
            caps.GlyphOneColumn[byte] = true;
            continue;
        }
        char32_t glyph = Cp437Glyph(ch);
        caps.GlyphLength[byte] = Utf8(glyph, caps.Glyph[byte]);
        // wcwidth goes by the current locale, so that must be set before this runs; any answer but
        // 1 marks the glyph as not one column wide.
        caps.GlyphOneColumn[byte] = glyph < 0x80 || wcwidth(static_cast<wchar_t>(glyph)) == 1;
    }
    return caps;
}

// The result has no terminator. For example, "ab$<5>c" gives the 3 bytes "abc", while a "$<" that
// is never closed is copied as ordinary text.
std::size_t TermStripPadding(const char* cap, char* out, std::size_t size) {
    std::size_t length = 0;
    if (cap == nullptr) return 0;
    for (const char* at = cap; *at != '\0' && length < size; ++at) {
        if (at[0] == '$' && at[1] == '<') {
            const char* end = std::strchr(at, '>');
            if (end != nullptr) {
                // Stops on the '>' itself; the loop's own step then moves past it.
                at = end;
                continue;
            }
        }
        out[length++] = *at;
    }
    return length;
}

std::size_t TermParam(const char* cap, int first, int second, char* out, std::size_t size) {
    if (cap == nullptr || cap[0] == '\0') return 0;
    // Padding is removed after expansion, straight from tiparm's result, which the library may
    // overwrite on its next call.
    return TermStripPadding(tiparm(cap, first, second), out, size);
}

void TermSendBytes(const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        // Interrupted before anything was written, so the same bytes are tried again; a partial
        // write instead advances past what went out.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal is gone: the input side finds out
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void TermSend(const char* cap) {
    char bytes[256];
    // A null or empty capability gives length 0, so nothing is written.
    TermSendBytes(bytes, TermStripPadding(cap, bytes, sizeof bytes));
}

void TermBackToNormalScreen() {
    // Leaving comes second, so the sequence ends on the normal screen. Both strings are empty
    // until TermCheckType fills them.
    TermSend(enterAlternate);
    TermSend(leaveAlternate);
}
