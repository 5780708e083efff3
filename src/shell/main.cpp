#include <cstdio>

#include "platform/console/console.h"
#include "platform/process/terminate.h"
#include "platform/terminal/terminal.h"
#include "shell/command_line.h"
#include "shell/drive_start.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    CommandLineOutcome line = HandleCommandLine(argc, argv, stdout, stderr);
    if (!line.Run) return line.ExitCode;

    if (!StartDrives(stderr)) return 1;
    ConInit();
    int code = RunProgram();
    ConFlush();  // the cleared screen reaches the terminal before it is handed back
    SysTerminate(code);
}
