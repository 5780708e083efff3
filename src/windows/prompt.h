#pragma once
// Shell services shared with the listing and the commands: the prompt window
// for questions and messages, and the text cursor.

#include <cstdint>

// True when the screen is the monochrome one; chooses the cursor shape.
extern bool MonoDisplay;

void OpenPromptWindow();
void ShowCursor();
void HideCursor();
