#include "platform/console.h"
#include "platform/dos.h"
#include "shell/shell.h"

int main() {
    DosInit();
    ConInit();
    return RunProgram();
}
