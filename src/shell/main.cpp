#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/process/terminate.h"
#include "platform/terminal/terminal.h"
#include "shell/shell.h"

int main() {
    DosInit();
    ConInit();
    int code = RunProgram();
    ConFlush();  // the cleared screen reaches the terminal before it is handed back
    SysTerminate(code);
}
