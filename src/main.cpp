/*
 * Runs the start-up steps in order, each failure ending with its own exit code, and passes a start
 * path to the program as typed input.
 */
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/process/terminate.h"
#include "platform/terminal/terminal.h"
#include "shell/command_line.h"
#include "shell/console_start.h"
#include "shell/drive_start.h"
#include "shell/shell.h"
#include "shell/start_path.h"

int main(int argc, char** argv) {
    CommandLineOutcome line = HandleCommandLine(argc, argv, stdout, stderr);
    if (!line.Run) return line.ExitCode;

    if (!StartDrives(stderr)) return 1;
    std::string answer;
    if (line.StartPath != nullptr && !StartPathAnswer(line.StartPath, stderr, answer)) return 2;
    if (!StartConsole(stderr)) SysTerminate(1);
    // Queued only after the console has started, since ConInitWith resets the state that holds
    // these keys; the carriage return ends the first line read.
    if (line.StartPath != nullptr) ConTypeAhead(answer + "\r");
    int code = RunProgram();
    ConFlush();  // the cleared screen reaches the terminal before it is handed back
    TerminalEndOrderly();
    SysTerminate(code);
}
