/*
 * Starts the console on the terminal; without one it stops here, since ConInitWith would accept
 * nullptr and show nothing.
 */
#include <unistd.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/terminal.h"
#include "platform/terminate.h"

void ConInit() {
    ConsoleBackend* terminal = TerminalStart();
    if (terminal == nullptr) {
        std::fputs("dosfm: standard input and output must be a terminal\n", stderr);
        SysTerminate(1);
    }
    ConInitWith(terminal);
}
