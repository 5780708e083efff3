/*
 * Asks in the prompt window whether the selected file may go, reads one character, and either
 * closes the window with nothing changed or has FileOpDelete erase the path and EndChangeCommand
 * report the outcome.
 */
#include "commands/commands.h"
#include "commands/entry_steps.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "windows/prompt.h"
#include "windows/windows.h"

// Only an answer whose first character is y or Y deletes.
void DeleteCommand(std::int16_t index) {
    FileOpName path = OpenEntryPrompt(index);
    ShowCursor();
    ConWrite("Are you sure you want to delete ");
    ConWrite(path);
    ConWrite("? (Y/N)");
    std::uint8_t answer = ConReadChar();
    HideCursor();
    if (answer >= 'a' && answer <= 'z') answer = static_cast<std::uint8_t>(answer - 'a' + 'A');
    if (answer != 'Y') {
        CloseActiveWindow();
        return;
    }
    FileOpResult result = FileOpDelete(path);
    // No name was typed here, and the words for a delete cite neither answer nor file name, so
    // both stay empty.
    EndChangeCommand(result, " in deleting", ErrorCause{SysLastCause(), {}, {}});
}
