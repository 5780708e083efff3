/*
 * Opens the prompt window directly above the listing window and switches the text cursor's shape.
 */
#include "windows/prompt.h"

#include "common/types.h"
#include "platform/console/console.h"
#include "windows/windows.h"

bool MonoDisplay = false;

void OpenPromptWindow() {
    // OpenWindow ignores an id already in the ring, so an old prompt must go first.
    if (WindowExists(PromptWindow)) DiscardWindow(PromptWindow);
    ActivateWindow(ListWindow);
    OpenWindow(PromptWindow, 1, 4, 80, 21, NormalAttr, NormalAttr, CountedString<255>{},
               CsMake<255>("++++++"));
}

void ShowCursor() {
    if (MonoDisplay) {
        ConSetCursorType(12, 13);
    } else {
        ConSetCursorType(6, 7);
    }
}

void HideCursor() {
    ConSetCursorType(0x20, 0);
}
