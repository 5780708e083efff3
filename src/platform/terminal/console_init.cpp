/*
 * Starts the console on the real terminal, or ends the program with a message and exit code 1.
 */
#include <unistd.h>

#include <cstdio>

#include "platform/console/console.h"
#include "platform/terminal/terminal.h"
#include "platform/process/terminate.h"

void ConInit() {
    ConsoleBackend* terminal = TerminalStart();
    if (terminal == nullptr) {
        std::fputs("dosfm: needs standard input and output on a terminal of a type that TERM names\n", stderr);
        SysTerminate(1);
    }
    ConInitWith(terminal);
}
