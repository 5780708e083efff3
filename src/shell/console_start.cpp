#include "shell/console_start.h"

#include <cstdlib>

#include "platform/console/console.h"
#include "platform/terminal/terminal.h"

namespace {

// TERM as it may be shown on the user's terminal: printable ASCII only, so a
// value holding control sequences is never sent as such.
void ShowTermType(char* out, std::size_t size) {
    const char* type = std::getenv("TERM");
    std::size_t length = 0;
    for (; type != nullptr && type[length] != '\0' && length + 1 < size; ++length) {
        unsigned char ch = static_cast<unsigned char>(type[length]);
        out[length] = ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
    }
    out[length] = '\0';
}

}  // namespace

bool StartConsole(std::FILE* err) {
    TerminalStarted terminal = TerminalStart();
    if (terminal.Backend != nullptr) {
        ConInitWith(terminal.Backend);
        return true;
    }
    if (terminal.Refusal == TerminalRefusal::NoCursorAddressing) {
        char type[64];
        ShowTermType(type, sizeof type);
        std::fprintf(err, "dosfm: terminal type '%s' lacks cursor addressing, which the screen needs\n", type);
    } else {
        std::fputs("dosfm: needs standard input and output on a terminal of a type that TERM names\n", err);
    }
    return false;
}
