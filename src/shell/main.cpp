#include "platform/console.h"
#include "platform/dos.h"
#include "platform/terminate.h"
#include "shell/shell.h"

int main() {
    DosInit();
    ConInit();
    int code = RunProgram();
    ConFlush();  // the cleared screen reaches the terminal before it is handed back
    SysTerminate(code);
}
